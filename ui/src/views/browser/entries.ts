// The order of a folder's entries.
import type { LibraryEntry } from "../../lib/graph";
import { isFolderEntry } from "../../lib/items";
import { compareNames } from "../../lib/names";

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

/** Folders first in either direction; "desc" reverses the whole comparison; ties keep Graph's order. */
export function sortEntries(entries: readonly LibraryEntry[], sort: SortState): LibraryEntry[] {
  const sign = sort.dir === "asc" ? 1 : -1;
  return entries
    .map((entry, index) => ({ entry, index, folder: isFolderEntry(entry) }))
    .sort(
      (a, b) =>
        Number(b.folder) - Number(a.folder) ||
        sign * compareBy(sort.key, a.entry, b.entry) ||
        a.index - b.index,
    )
    .map(({ entry }) => entry);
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
