// Files copied in a file manager and pasted into the library inside the host.
// The page's paste event carries no files for them here, only their addresses:
// the host reads the clipboard's file list itself and grants those paths, as
// it does for a drop, and the browser uploads them as a drop's batch.
import { clipboard, isInsideHost } from "../host";

export async function copiedFilePaths(): Promise<string[]> {
  if (!isInsideHost()) return [];
  try {
    return await clipboard.readFilePaths();
  } catch {
    return [];
  }
}
