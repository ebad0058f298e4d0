// The breadcrumb trail and the short back/forward history of the browser.
import type { LibraryEntry } from "../../../lib/graph";

export const ROOT_ID = "root";
export const HISTORY_LIMIT = 3;

export interface BreadcrumbItem {
  id: string;
  name: string;
}

export interface FolderHistoryEntry {
  folderId: string;
  breadcrumbs: readonly BreadcrumbItem[];
  scrollTop: number;
  /** The entries shown when the user left this folder; absent until then. */
  documents?: readonly LibraryEntry[];
}

export interface History {
  entries: readonly FolderHistoryEntry[];
  index: number;
}

export function rootTrail(libraryName: string): BreadcrumbItem[] {
  return [{ id: ROOT_ID, name: libraryName }];
}

export function initialHistory(libraryName: string): History {
  return {
    entries: [{ folderId: ROOT_ID, breadcrumbs: rootTrail(libraryName), scrollTop: 0 }],
    index: 0,
  };
}

/** The trail cut after the element with this id, or null when it is not in the trail. */
export function trailUpTo(
  trail: readonly BreadcrumbItem[],
  folderId: string,
): BreadcrumbItem[] | null {
  const at = trail.findIndex((item) => item.id === folderId);
  return at < 0 ? null : trail.slice(0, at + 1);
}

/** What the user leaves: the folder on screen, its trail and scroll position, and its entries. */
export interface LeavingFolder {
  folderId: string;
  breadcrumbs: readonly BreadcrumbItem[];
  scrollTop: number;
  documents?: readonly LibraryEntry[];
}

// The current entry always describes the folder on screen, even when a
// navigation request moved away from it without a history entry of its own.
function saveCurrent(history: History, leaving: LeavingFolder): FolderHistoryEntry[] {
  return history.entries.map((entry, index) => {
    if (index !== history.index) return entry;
    if (entry.folderId !== leaving.folderId) return { ...leaving };
    return { ...entry, ...leaving };
  });
}

/**
 * Saves the folder being left into the current entry and appends the new
 * folder after it: forward entries are dropped, the oldest beyond the limit too.
 */
export function pushHistory(
  history: History,
  leaving: LeavingFolder & { documents: readonly LibraryEntry[] },
  next: { folderId: string; breadcrumbs: readonly BreadcrumbItem[] },
): History {
  const kept = saveCurrent(history, leaving).slice(0, history.index + 1);
  const entries = [...kept, { ...next, scrollTop: 0 }].slice(-HISTORY_LIMIT);
  return { entries, index: Math.min(history.index + 1, HISTORY_LIMIT - 1) };
}

/** Saves the folder being left into the current entry and moves by one; null past either end. */
export function stepHistory(
  history: History,
  delta: -1 | 1,
  leaving: Omit<LeavingFolder, "documents">,
): History | null {
  const index = history.index + delta;
  if (index < 0 || index >= history.entries.length) return null;
  return { entries: saveCurrent(history, leaving), index };
}

/** The name the navigation state keeps for the current folder. */
export function currentFolderName(
  trail: readonly BreadcrumbItem[],
  folderId: string,
  folderItemName: string | undefined,
  libraryName: string,
): string {
  const crumb = trail.find((item) => item.id === folderId);
  if (crumb !== undefined) return crumb.name;
  if (folderItemName !== undefined) return folderItemName;
  if (folderId === ROOT_ID) return libraryName;
  return "Unknown";
}

/** The trail with its last element renamed when it is this folder under another name. */
export function renamedLast(
  trail: readonly BreadcrumbItem[],
  folderId: string,
  name: string,
): readonly BreadcrumbItem[] {
  const last = trail.at(-1);
  if (last?.id !== folderId || last.name === name) return trail;
  return [...trail.slice(0, -1), { id: folderId, name }];
}

/** The root element carries the library's current name. */
export function withRootName(
  trail: readonly BreadcrumbItem[],
  libraryName: string,
): readonly BreadcrumbItem[] {
  const first = trail[0];
  if (first === undefined || first.id !== ROOT_ID) return [...rootTrail(libraryName), ...trail];
  if (first.name === libraryName) return trail;
  return [{ id: ROOT_ID, name: libraryName }, ...trail.slice(1)];
}
