// Files copied in a file manager and pasted into the library inside the host.
// The page's paste event carries no files for them here, only their addresses:
// the host reads the clipboard's file list itself and grants those paths, as
// it does for a drop, and they are uploaded one after another, folders with
// their tree.
import { clipboard, invoke, isInsideHost } from "../host";
import type { LocalFolderTree } from "../host";
import type { UploadCounts } from "../lib/documentRules";

export async function copiedFilePaths(): Promise<string[]> {
  if (!isInsideHost()) return [];
  try {
    return await clipboard.readFilePaths();
  } catch {
    return [];
  }
}

export interface LocalUploadTarget {
  token: string;
  driveId: string;
  parentId: string;
}

export interface LocalUploadDeps {
  ensureFolder(driveId: string, parentId: string, name: string): Promise<{ id: string }>;
  /** A file that was not sent, with the reason. */
  onProblem(fileName: string, message: string): void;
}

interface Queued {
  filePath: string;
  parentId: string;
}

function baseName(path: string): string {
  return path.split(/[\\/]/).filter(Boolean).at(-1) ?? path;
}

function reason(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function folderTree(path: string): Promise<LocalFolderTree | null> {
  try {
    return await invoke("list_local_folder_tree", { folderPath: path });
  } catch {
    return null;
  }
}

/** Queues a folder's files under folders made for it (parents first) in the target. */
async function queueFolder(
  tree: LocalFolderTree,
  target: LocalUploadTarget,
  deps: LocalUploadDeps,
  queue: Queued[],
): Promise<void> {
  const root = await deps.ensureFolder(target.driveId, target.parentId, tree.rootName);
  const ids = new Map<string, string>([["", root.id]]);
  for (const dir of tree.dirs) {
    const cut = dir.lastIndexOf("/");
    const parent = ids.get(cut < 0 ? "" : dir.slice(0, cut)) ?? root.id;
    const made = await deps.ensureFolder(target.driveId, parent, dir.slice(cut + 1));
    ids.set(dir, made.id);
  }
  for (const file of tree.files) {
    const cut = file.relativePath.lastIndexOf("/");
    const parentId = ids.get(cut < 0 ? "" : file.relativePath.slice(0, cut)) ?? root.id;
    queue.push({ filePath: file.absolutePath, parentId });
  }
}

export async function uploadLocalPaths(
  paths: readonly string[],
  target: LocalUploadTarget,
  deps: LocalUploadDeps,
): Promise<UploadCounts> {
  const counts: UploadCounts = { sent: 0, notSent: 0, cancelled: 0, duplicates: 0, errors: 0 };
  const queue: Queued[] = [];
  for (const path of paths) {
    const tree = await folderTree(path);
    if (tree === null) {
      queue.push({ filePath: path, parentId: target.parentId });
      continue;
    }
    try {
      await queueFolder(tree, target, deps, queue);
    } catch (error) {
      deps.onProblem(tree.rootName, reason(error));
      counts.errors += 1;
    }
  }
  const batchId = crypto.randomUUID();
  for (const [index, item] of queue.entries()) {
    try {
      const answer = await invoke("upload_file_to_sharepoint", {
        token: target.token,
        filePath: item.filePath,
        driveId: target.driveId,
        parentId: item.parentId,
        batchId,
        totalFiles: queue.length,
        fileIndex: index,
        conflictBehavior: "fail",
      });
      if (answer.success) {
        counts.sent += 1;
      } else {
        deps.onProblem(baseName(item.filePath), answer.message);
        counts.errors += 1;
        counts.notSent += 1;
      }
    } catch (error) {
      deps.onProblem(baseName(item.filePath), reason(error));
      counts.errors += 1;
      counts.notSent += 1;
    }
  }
  return counts;
}
