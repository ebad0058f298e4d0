// The page's benchmarks, run by hand (bench/page at the top of the project), never by `npm test`.
import path from "node:path";
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: path.resolve(import.meta.dirname, ".."),
    include: ["bench/**/*.bench.ts"],
    environment: "node",
    // One benchmark at a time: each measures against its own reference, not against the other.
    fileParallelism: false,
    testTimeout: 600_000,
    hookTimeout: 300_000,
  },
});
