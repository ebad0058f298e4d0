import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { buildSettings } from "./build-settings.ts";

// The host serves dist/ from its own scheme, so asset paths are root-relative
// ("/assets/..."); the page must need no inline script and no outside address.
// The settings are compiled in: `vite build` gives the release endpoints,
// `vite build --mode test` (and Vitest) the fake services.
export default defineConfig(({ mode }) => ({
  plugins: [react()],
  base: "/",
  define: {
    __BRIVANTA_CONFIG__: JSON.stringify(buildSettings(mode, process.env)),
  },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    // The page's code comes in a few chunks served from inside the program; its styles stay one
    // sheet, linked from index.html, so the window is styled from its first paint.
    chunkSizeWarningLimit: 2048,
    cssCodeSplit: false,
  },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: "page",
          environment: "jsdom",
          setupFiles: ["./src/test/setup.ts"],
          include: ["src/**/*.test.{ts,tsx}"],
          // Component tests wait for the page's own steps; on a shared, busy
          // machine these take longer than Vitest's default five seconds.
          testTimeout: 90_000,
        },
      },
      {
        extends: true,
        // The tooling tests load ESLint's TypeScript parser and run a whole page build, which on
        // a busy two-core machine take longer than Vitest's default five seconds.
        test: {
          name: "tooling",
          environment: "node",
          include: ["test/**/*.test.ts"],
          testTimeout: 30_000,
        },
      },
      {
        // The blank documents opened by LibreOffice and the Python readers; `npm run test:readers`.
        extends: true,
        test: {
          name: "readers",
          environment: "node",
          include: ["readers/**/*.test.ts"],
          // One LibreOffice start and four conversions: minutes on a busy machine.
          testTimeout: 600_000,
        },
      },
      {
        // A real browser against the fake services; run with `npm run test:browser`.
        extends: true,
        test: {
          name: "browser",
          environment: "node",
          include: ["e2e/**/*.test.ts"],
          // Ceilings for tests that wait for conditions, never fixed waits: a busy machine is slow.
          testTimeout: 300_000,
          hookTimeout: 300_000,
          // expect.poll waits one second by default: far too little for a page on a busy machine.
          expect: { poll: { timeout: 60_000 } },
        },
      },
    ],
  },
}));
