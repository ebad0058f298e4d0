// The browser's folder state: which folder is shown, its trail, its entries
// and the history, changed only through these actions.
import type { LibraryEntry } from "../../lib/graph";
import { keepUnchangedEntries } from "../../lib/items";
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

export type FolderAction =
  | { type: "request"; folderId: string }
  | { type: "libraryChanged"; libraryName: string }
  | { type: "trailResolved"; folderId: string; trail: readonly BreadcrumbItem[] }
  | { type: "loadStarted" }
  | {
      type: "loaded";
      folderId: string;
      entries: readonly LibraryEntry[];
      item: FolderItem | null;
    }
  | { type: "fellBackToRoot"; entries: readonly LibraryEntry[] }
  | { type: "loadFailed"; message: string }
  | { type: "loadEnded" }
  | { type: "moved"; folderId: string; trail: readonly BreadcrumbItem[]; scrollTop: number }
  | { type: "stepped"; delta: -1 | 1; scrollTop: number }
  | { type: "scrollRestored" }
  | { type: "libraryRenamed"; name: string };

export function initialFolderState(folderId: string, libraryName: string): FolderState {
  return {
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

export function folderReducer(state: FolderState, action: FolderAction): FolderState {
  switch (action.type) {
    case "request":
      return {
        ...state,
        folderId: action.folderId,
        trail: trailUpTo(state.trail, action.folderId) ?? state.trail,
      };
    case "libraryChanged":
      // Folders of another library mean nothing here: start over at its root.
      return {
        ...state,
        trail: rootTrail(action.libraryName),
        history: initialHistory(action.libraryName),
        folderItem: null,
      };
    case "trailResolved":
      return action.folderId === state.folderId ? { ...state, trail: action.trail } : state;
    case "loadStarted":
      return { ...state, loading: true, error: null };
    case "loaded": {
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
      return {
        ...state,
        folderId: ROOT_ID,
        trail: state.trail.slice(0, 1),
        entries: keepUnchangedEntries(state.entries, action.entries),
        folderItem: null,
        error: null,
      };
    case "loadFailed":
      return { ...state, error: action.message };
    case "loadEnded":
      return { ...state, loading: false };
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
