// Files copied in a file manager and pasted into the library inside the host.
// The page's paste event carries no files for them here, only their addresses:
// the host reads the clipboard's file list itself and grants those paths, as
// it does for a drop, and the browser uploads them as a drop's batch. What the
// host refuses to grant comes back named, with the reason, for the summary.
import { clipboard, isInsideHost } from "../host";
import { readRefusedPaths, type RefusedPath } from "../lib/dropUpload/payload";

export interface CopiedFiles {
  paths: string[];
  refused: RefusedPath[];
}

const NOTHING: CopiedFiles = { paths: [], refused: [] };

export async function copiedFiles(): Promise<CopiedFiles> {
  if (!isInsideHost()) return NOTHING;
  try {
    const answer: unknown = await clipboard.readFilePaths();
    if (typeof answer !== "object" || answer === null || Array.isArray(answer)) return NOTHING;
    const { paths, refused } = answer as { paths?: unknown; refused?: unknown };
    return {
      paths: Array.isArray(paths) ? paths.filter((p): p is string => typeof p === "string") : [],
      refused: readRefusedPaths(refused),
    };
  } catch {
    return NOTHING;
  }
}
