// The view mode and sort each folder was left in, kept in local storage by
// folder id alone (so every library's root shares "root"). Only values that
// differ from the defaults are kept.
import { isRecord, parseJson } from "../../../lib/json";
import type { ViewMode } from "../../../lib/settings";
import { readKey, removeKey, writeKey, type KeyValueStore } from "../../../lib/storage";
import { DEFAULT_SORT, type SortDir, type SortKey, type SortState } from "./entries";

export const FOLDER_VIEWS_KEY = "brivantaFolderViews";

export interface FolderViewPreference {
  viewMode?: ViewMode;
  sortKey?: SortKey;
  sortDir?: SortDir;
}

type FolderViews = Record<string, FolderViewPreference>;

function readPreference(value: unknown): FolderViewPreference {
  if (!isRecord(value)) return {};
  const preference: FolderViewPreference = {};
  if (value.viewMode === "list" || value.viewMode === "grid") preference.viewMode = value.viewMode;
  if (value.sortKey === "name" || value.sortKey === "modified" || value.sortKey === "size") {
    preference.sortKey = value.sortKey;
  }
  if (value.sortDir === "asc" || value.sortDir === "desc") preference.sortDir = value.sortDir;
  return preference;
}

function readAll(storage: KeyValueStore): FolderViews {
  const raw = readKey(storage, FOLDER_VIEWS_KEY);
  const parsed = raw === null ? undefined : parseJson(raw);
  if (!isRecord(parsed)) return {};
  // No prototype: a folder id is never taken for an inherited key.
  const views = Object.create(null) as FolderViews;
  for (const [folderId, value] of Object.entries(parsed)) views[folderId] = readPreference(value);
  return views;
}

export interface FolderView {
  viewMode: ViewMode;
  sort: SortState;
}

/** What a folder opens with: its own preference over the defaults. */
export function folderViewOf(
  storage: KeyValueStore,
  folderId: string,
  defaultViewMode: ViewMode,
): FolderView {
  const preference = readAll(storage)[folderId] ?? {};
  return {
    viewMode: preference.viewMode ?? defaultViewMode,
    sort: {
      key: preference.sortKey ?? DEFAULT_SORT.key,
      dir: preference.sortDir ?? DEFAULT_SORT.dir,
    },
  };
}

/** Merges a change into the folder's preference; a failed write is ignored. */
export function storeFolderView(
  storage: KeyValueStore,
  folderId: string,
  change: FolderViewPreference,
  defaultViewMode: ViewMode,
): void {
  const views = readAll(storage);
  const merged: FolderViewPreference = { ...views[folderId], ...change };
  const kept: FolderViewPreference = {};
  if (merged.viewMode !== undefined && merged.viewMode !== defaultViewMode) {
    kept.viewMode = merged.viewMode;
  }
  if (merged.sortKey !== undefined && merged.sortKey !== DEFAULT_SORT.key) {
    kept.sortKey = merged.sortKey;
  }
  if (merged.sortDir !== undefined && merged.sortDir !== DEFAULT_SORT.dir) {
    kept.sortDir = merged.sortDir;
  }
  if (Object.keys(kept).length === 0) {
    // eslint-disable-next-line @typescript-eslint/no-dynamic-delete -- the map is keyed by folder id
    delete views[folderId];
  } else {
    views[folderId] = kept;
  }
  if (Object.keys(views).length === 0) {
    removeKey(storage, FOLDER_VIEWS_KEY);
    return;
  }
  writeKey(storage, FOLDER_VIEWS_KEY, JSON.stringify(views));
}
