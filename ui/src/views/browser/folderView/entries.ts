// The order of a folder's entries.
import type { LibraryEntry } from "../../../lib/graph";
import { isFolderEntry } from "../../../lib/items";
import { compareNames } from "../../../lib/names";

export type SortKey = "name" | "modified" | "size";
export type SortDir = "asc" | "desc";

export interface SortState {
  key: SortKey;
  dir: SortDir;
}

export const DEFAULT_SORT: SortState = { key: "name", dir: "asc" };

export { compareNames };

export function timeOf(value: string | undefined): number {
  if (value === undefined) return 0;
  const parsed = Date.parse(value);
  return Number.isNaN(parsed) ? 0 : parsed;
}

function compareBy(key: SortKey, a: LibraryEntry, b: LibraryEntry): number {
  const byName = compareNames(a.name, b.name);
  if (key === "name") return byName;
  const delta =
    key === "modified"
      ? timeOf(a.modifiedDateTime) - timeOf(b.modifiedDateTime)
      : (a.sizeBytes ?? 0) - (b.sizeBytes ?? 0);
  return Math.sign(delta) || byName;
}

type Compare = (a: LibraryEntry, b: LibraryEntry) => number;

/**
 * `entries` in the order of `compare`, ties in their given order. A folder usually comes from
 * Graph already in order by name: one pass that finds it in order (or in reverse order, without
 * ties) spares the sort, whose comparisons of names are what a long folder waits for.
 */
function ordered(entries: LibraryEntry[], compare: Compare): LibraryEntry[] {
  let inOrder = true;
  let reversed = true;
  for (let i = 1; i < entries.length && (inOrder || reversed); i += 1) {
    const step = compare(entries[i - 1] as LibraryEntry, entries[i] as LibraryEntry);
    if (step > 0) inOrder = false;
    if (step <= 0) reversed = false;
  }
  if (inOrder) return entries;
  if (reversed) return entries.reverse();
  return entries
    .map((entry, index) => ({ entry, index }))
    .sort((a, b) => compare(a.entry, b.entry) || a.index - b.index)
    .map(({ entry }) => entry);
}

/** Folders first in either direction; "desc" reverses the whole comparison; ties keep Graph's order. */
export function sortEntries(entries: readonly LibraryEntry[], sort: SortState): LibraryEntry[] {
  const sign = sort.dir === "asc" ? 1 : -1;
  const compare: Compare = (a, b) => sign * compareBy(sort.key, a, b);
  const folders: LibraryEntry[] = [];
  const files: LibraryEntry[] = [];
  for (const entry of entries) (isFolderEntry(entry) ? folders : files).push(entry);
  return [...ordered(folders, compare), ...ordered(files, compare)];
}

/** The same key flips the direction; a new key starts ascending by name, descending otherwise. */
export function nextSort(current: SortState, key: SortKey): SortState {
  if (current.key === key) return { key, dir: current.dir === "asc" ? "desc" : "asc" };
  return { key, dir: key === "name" ? "asc" : "desc" };
}

export function sortMarker(sort: SortState, key: SortKey): string {
  if (sort.key !== key) return "";
  return sort.dir === "asc" ? " ▲" : " ▼";
}
