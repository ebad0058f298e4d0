// A dropped folder's tree as the host lists it, for the tests.
import type { LocalTree } from "./folderPlan";

export function tree(overrides: Partial<LocalTree> = {}): LocalTree {
  return {
    rootName: "Projeto",
    dirs: [],
    files: [],
    totalFiles: 0,
    totalBytes: 0,
    skipped: [],
    ...overrides,
  };
}
