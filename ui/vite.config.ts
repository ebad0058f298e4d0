import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// The host serves dist/ from its own scheme, so asset paths are root-relative
// ("/assets/..."); the page must need no inline script and no outside address.
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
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
        },
      },
      {
        extends: true,
        test: { name: "tooling", environment: "node", include: ["test/**/*.test.ts"] },
      },
    ],
  },
});
