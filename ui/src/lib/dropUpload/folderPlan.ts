// A dropped folder: the host's listing of its tree, the question before a large one, and the
// folders made in the drive, parents first, with the files queued into them. Names follow the
// service's upload name rule.
import { cleanUploadName } from "../documentRules";
import { asRecord, isText, text } from "../json";

export interface LocalTreeFile {
  relativePath: string;
  absolutePath: string;
}

export interface LocalTree {
  rootName: string;
  dirs: readonly string[];
  files: readonly LocalTreeFile[];
  totalFiles: number;
  totalBytes: number;
  skipped: readonly unknown[];
}

export function readLocalTree(value: unknown): LocalTree {
  const tree = asRecord(value);
  const strings = (list: unknown) => (Array.isArray(list) ? list.filter(isText) : []);
  const files = (Array.isArray(tree.files) ? tree.files : []).flatMap((entry: unknown) => {
    const file = asRecord(entry);
    const relativePath = text(file.relativePath);
    const absolutePath = text(file.absolutePath);
    return relativePath !== undefined && absolutePath !== undefined
      ? [{ relativePath, absolutePath }]
      : [];
  });
  return {
    rootName: text(tree.rootName) ?? "",
    dirs: strings(tree.dirs),
    files,
    totalFiles: typeof tree.totalFiles === "number" ? tree.totalFiles : files.length,
    totalBytes: typeof tree.totalBytes === "number" ? tree.totalBytes : 0,
    skipped: Array.isArray(tree.skipped) ? tree.skipped : [],
  };
}

export const LARGE_FOLDER_FILES = 500;

/** The question before a folder of more than 500 files, or null. */
export function largeFolderQuestion(tree: LocalTree): string | null {
  if (tree.totalFiles <= LARGE_FOLDER_FILES) return null;
  const megabytes = Math.round(tree.totalBytes / 1_048_576);
  return `A pasta "${tree.rootName}" tem ${String(tree.totalFiles)} arquivos (${String(megabytes)} MB).\n\nO envio pode demorar. Deseja continuar?`;
}

function parentOf(relativePath: string): string {
  const cut = relativePath.lastIndexOf("/");
  return cut < 0 ? "" : relativePath.slice(0, cut);
}

function lastSegment(path: string): string {
  const parts = path.split(/[\\/]/).filter((p) => p !== "");
  return parts[parts.length - 1] ?? "";
}

/** A name the service takes (the upload name rule), and whether it differs from the local one. */
export function serviceName(localName: string): { name: string; renamed: boolean } {
  const name = cleanUploadName(localName);
  return { name, renamed: name !== localName };
}

export interface DropUploadItem {
  filePath: string;
  parentId: string;
  /** The name in the library, when the local one holds characters the service refuses. */
  targetName?: string;
}

/**
 * Makes the dropped folder and every sub-folder in the drive, parents before children (a folder
 * whose parent has no id is skipped), and queues the files whose folder was made. Folder names
 * follow the upload name rule; `renamed` counts the names that changed.
 */
export async function planTree(
  tree: LocalTree,
  destinationId: string,
  ensureFolder: (parentId: string, name: string) => Promise<{ id: string }>,
): Promise<{ items: DropUploadItem[]; renamed: number }> {
  let renamed = 0;
  const made = async (parentId: string, localName: string) => {
    const clean = serviceName(localName);
    if (clean.renamed) renamed += 1;
    return (await ensureFolder(parentId, clean.name)).id;
  };
  const ids = new Map<string, string>([["", await made(destinationId, tree.rootName)]]);
  for (const dir of tree.dirs) {
    const parentId = ids.get(parentOf(dir));
    if (parentId === undefined || parentId === "") continue;
    ids.set(dir, await made(parentId, lastSegment(dir)));
  }
  const items: DropUploadItem[] = [];
  for (const file of tree.files) {
    const parentId = ids.get(parentOf(file.relativePath));
    if (parentId === undefined || parentId === "") continue;
    items.push(withServiceName({ filePath: file.absolutePath, parentId }));
  }
  return { items, renamed };
}

/** Names the item for the library when its local name holds characters the service refuses. */
export function withServiceName(item: DropUploadItem): DropUploadItem {
  const clean = serviceName(fileNameOf(item.filePath));
  return clean.renamed ? { ...item, targetName: clean.name } : item;
}

/** The last segment of a local path, or "arquivo". */
export function fileNameOf(path: string): string {
  return lastSegment(path) || "arquivo";
}
