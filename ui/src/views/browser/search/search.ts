// The search of the library browser: the Graph query made of the header's
// text and type filter, when Graph is asked and from which folder, and the
// filters that narrow what is shown (type, text, the quick filter).
import type { LibraryEntry } from "../../../lib/graph";
import { isFolderEntry } from "../../../lib/items";
import { compareNames, sortEntries, timeOf, type SortState } from "../folderView/entries";
import { ROOT_ID } from "../navigation/history";

/** The extensions of each file type, in the order the query lists them. */
export const FILE_TYPE_EXTENSIONS: Readonly<Record<string, readonly string[]>> = {
  word: ["doc", "docx", "docm", "dot", "dotx", "dotm", "rtf"],
  excel: ["xls", "xlsx", "xlsm", "xlsb", "xlt", "xltx", "xltm", "xlam", "csv"],
  ppt: ["ppt", "pptx", "pptm", "pot", "potx", "potm", "pps", "ppsx", "ppsm"],
  pdf: ["pdf"],
  image: ["jpg", "jpeg", "png", "gif", "bmp", "svg", "webp", "avif", "ico"],
  video: ["mp4", "mov", "avi", "wmv", "mkv", "webm"],
  email: ["eml", "msg"],
  zip: ["zip", "rar", "7z", "tar", "gz"],
};

export const SEARCH_MAX_ITEMS = 1000;

export type QuickKind = "all" | "files" | "folders";

export interface QuickFilter {
  open: boolean;
  text: string;
  kind: QuickKind;
  recentFirst: boolean;
}

export const CLOSED_QUICK_FILTER: QuickFilter = {
  open: false,
  text: "",
  kind: "all",
  recentFirst: false,
};

function extensionsOf(filterType: string): readonly string[] | undefined {
  return Object.hasOwn(FILE_TYPE_EXTENSIONS, filterType)
    ? FILE_TYPE_EXTENSIONS[filterType]
    : undefined;
}

/** The trimmed text; else the type's "filetype:" alternatives; else nothing. */
export function graphQuery(searchQuery: string, filterType: string): string {
  const text = searchQuery.trim();
  if (text !== "") return text;
  const extensions = extensionsOf(filterType);
  if (extensions === undefined) return "";
  return extensions.map((extension) => `filetype:${extension}`).join(" OR ");
}

/**
 * The folder a Graph search starts from, or null when the header's inputs
 * make no Graph search: an empty query, or the scope of the current folder.
 */
export function graphSearchStart(
  searchQuery: string,
  filterType: string,
  searchScope: string,
  folderId: string,
): string | null {
  if (graphQuery(searchQuery, filterType) === "") return null;
  if (searchScope === "subfolders") return folderId;
  if (searchScope === "library" || searchScope === "all") return ROOT_ID;
  return null;
}

/** The text after the last ".", lower case; a name without a dot counts as a whole. */
export function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf(".") + 1).toLowerCase();
}

function keptByType(entry: LibraryEntry, filterType: string): boolean {
  if (filterType === "folder") return isFolderEntry(entry);
  const extensions = extensionsOf(filterType);
  if (extensions === undefined) return true;
  if (isFolderEntry(entry) || entry.name === "") return false;
  return extensions.includes(extensionOf(entry.name));
}

function recentFirst(entries: readonly LibraryEntry[]): LibraryEntry[] {
  return entries
    .map((entry, index) => ({ entry, index, folder: isFolderEntry(entry) }))
    .sort(
      (a, b) =>
        Number(b.folder) - Number(a.folder) ||
        timeOf(b.entry.modifiedDateTime) - timeOf(a.entry.modifiedDateTime) ||
        compareNames(a.entry.name, b.entry.name) ||
        a.index - b.index,
    )
    .map(({ entry }) => entry);
}

export interface VisibleOptions {
  filterType: string;
  searchQuery: string;
  quick: QuickFilter;
  sort: SortState;
}

/** Type filter, then the search text as typed, then the quick filter, then the order. */
export function visibleEntries(
  entries: readonly LibraryEntry[],
  { filterType, searchQuery, quick, sort }: VisibleOptions,
): LibraryEntry[] {
  const text = searchQuery.trim() === "" ? "" : searchQuery.toLowerCase();
  const quickText = quick.open && quick.text.trim() !== "" ? quick.text.toLowerCase() : "";
  const kept = entries.filter((entry) => {
    if (!keptByType(entry, filterType)) return false;
    const name = entry.name.toLowerCase();
    if (text !== "" && !name.includes(text)) return false;
    if (!quick.open) return true;
    if (quick.kind === "files" && isFolderEntry(entry)) return false;
    if (quick.kind === "folders" && !isFolderEntry(entry)) return false;
    return quickText === "" || name.includes(quickText);
  });
  const sorted = sortEntries(kept, sort);
  return quick.open && quick.recentFirst ? recentFirst(sorted) : sorted;
}

/** The smaller line under a result's name: its folder's path, the library name for the root. */
export function resultPathLine(entry: LibraryEntry, libraryName: string): string | null {
  if (entry.parentPath !== undefined && entry.parentPath !== "") return entry.parentPath;
  if (entry.parentIsRoot === true) return libraryName;
  return null;
}

/**
 * The raw path of a folder result from its parent's path; null when the parent
 * is unknown (then Graph is asked for the folder's own item).
 */
export function folderResultPath(entry: LibraryEntry): string | null {
  if (entry.parentPathRaw !== undefined && entry.parentPathRaw !== "") {
    return `${entry.parentPathRaw}/${entry.name}`;
  }
  if (entry.parentIsRoot === true) return entry.name;
  return null;
}
