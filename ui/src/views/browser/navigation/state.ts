// The browser's folder state: which folder is shown, its trail, its entries
// and the history, changed only through these actions.
import type { LibraryEntry } from "../../../lib/graph";
import { keepUnchangedEntries } from "../../../lib/items";
import {
  initialHistory,
  pushHistory,
  renamedLast,
  ROOT_ID,
  rootTrail,
  stepHistory,
  trailUpTo,
  withRootName,
  type BreadcrumbItem,
  type History,
} from "./history";

/** The current folder's own drive item, as Graph gave it. */
export interface FolderItem {
  id: string;
  name: string;
  webUrl?: string;
  parentReference?: unknown;
}

export interface FolderState {
  /** The library shown; with `folderId`, the folder whose loads may apply. */
  driveId: string;
  folderId: string;
  trail: readonly BreadcrumbItem[];
  entries: readonly LibraryEntry[];
  folderItem: FolderItem | null;
  history: History;
  loading: boolean;
  error: string | null;
  /** Set when entries came back from history, so the view restores this scroll position. */
  restoreScrollTop: number | null;
}

/** The folder a load lists: its steps apply only while that folder is the one shown. */
export interface LoadedFolder {
  driveId: string;
  folderId: string;
}

export type FolderAction =
  | { type: "request"; folderId: string }
  | { type: "libraryChanged"; driveId: string; libraryName: string }
  | { type: "trailResolved"; folderId: string; trail: readonly BreadcrumbItem[] }
  | ({ type: "loadStarted" } & LoadedFolder)
  | ({
      type: "loaded";
      entries: readonly LibraryEntry[];
      item: FolderItem | null;
    } & LoadedFolder)
  /** The folder listed is gone: the library root is shown instead. */
  | ({ type: "fellBackToRoot"; entries: readonly LibraryEntry[] } & LoadedFolder)
  | ({ type: "loadFailed"; message: string } & LoadedFolder)
  | ({ type: "loadEnded" } & LoadedFolder)
  | { type: "moved"; folderId: string; trail: readonly BreadcrumbItem[]; scrollTop: number }
  | { type: "stepped"; delta: -1 | 1; scrollTop: number }
  | { type: "scrollRestored" }
  | { type: "libraryRenamed"; name: string };

export function initialFolderState(
  driveId: string,
  folderId: string,
  libraryName: string,
): FolderState {
  return {
    driveId,
    folderId,
    trail: rootTrail(libraryName),
    entries: [],
    folderItem: null,
    history: initialHistory(libraryName),
    loading: false,
    error: null,
    restoreScrollTop: null,
  };
}

/** A load's step for a folder no longer shown changes nothing. */
function shows(state: FolderState, folder: LoadedFolder): boolean {
  return state.driveId === folder.driveId && state.folderId === folder.folderId;
}

export function folderReducer(state: FolderState, action: FolderAction): FolderState {
  switch (action.type) {
    case "request":
      return {
        ...state,
        folderId: action.folderId,
        trail: trailUpTo(state.trail, action.folderId) ?? state.trail,
      };
    case "libraryChanged":
      // Folders and entries of another library mean nothing here: start over at its root, with
      // nothing listed (nothing of the library before to open or act on) until its listing comes.
      return {
        ...state,
        driveId: action.driveId,
        trail: rootTrail(action.libraryName),
        history: initialHistory(action.libraryName),
        folderItem: null,
        entries: [],
        error: null,
        restoreScrollTop: null,
      };
    case "trailResolved":
      return action.folderId === state.folderId ? { ...state, trail: action.trail } : state;
    case "loadStarted":
      return shows(state, action) ? { ...state, loading: true, error: null } : state;
    case "loaded": {
      if (!shows(state, action)) return state;
      // A folder listed again keeps the objects of the entries that did not change, so that
      // their rows and the selection holding them are not drawn again.
      const entries = keepUnchangedEntries(state.entries, action.entries);
      if (action.folderId === ROOT_ID) {
        return { ...state, entries, folderItem: null };
      }
      const item = action.item;
      return {
        ...state,
        entries,
        folderItem: item,
        trail: item === null ? state.trail : renamedLast(state.trail, item.id, item.name),
      };
    }
    case "fellBackToRoot":
      if (!shows(state, action)) return state;
      return {
        ...state,
        folderId: ROOT_ID,
        trail: state.trail.slice(0, 1),
        entries: keepUnchangedEntries(state.entries, action.entries),
        folderItem: null,
        error: null,
      };
    case "loadFailed":
      return shows(state, action) ? { ...state, error: action.message } : state;
    case "loadEnded":
      return shows(state, action) ? { ...state, loading: false } : state;
    case "moved":
      return {
        ...state,
        history: pushHistory(
          state.history,
          {
            folderId: state.folderId,
            breadcrumbs: state.trail,
            scrollTop: action.scrollTop,
            documents: state.entries,
          },
          { folderId: action.folderId, breadcrumbs: action.trail },
        ),
        folderId: action.folderId,
        trail: action.trail,
        error: null,
        restoreScrollTop: null,
      };
    case "stepped": {
      const history = stepHistory(state.history, action.delta, {
        folderId: state.folderId,
        breadcrumbs: state.trail,
        scrollTop: action.scrollTop,
      });
      const entry = history?.entries[history.index];
      if (history === null || entry === undefined) return state;
      const saved = entry.documents;
      return {
        ...state,
        history,
        folderId: entry.folderId,
        trail: entry.breadcrumbs,
        error: null,
        folderItem: null,
        entries: saved ?? [],
        loading: saved === undefined ? state.loading : false,
        restoreScrollTop: saved === undefined ? null : entry.scrollTop,
      };
    }
    case "scrollRestored":
      return { ...state, restoreScrollTop: null };
    case "libraryRenamed":
      return { ...state, trail: withRootName(state.trail, action.name) };
  }
}
