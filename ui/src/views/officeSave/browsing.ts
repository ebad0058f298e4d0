// Where the save dialog stands: the library, the trail to the open folder, and the open
// folder's listing (its folders, the documents of the add-in's app, where the listing is), with
// the search text, which a new listing clears. One reducer, so that they change together and a
// listing's reply applies only to the listing it answers.
import type { DriveSummary, LibraryEntry } from "../../lib/graph";
import type { FolderCrumb } from "./rules";

/** Where the open folder's listing stands. */
export type Listing = "idle" | "loading" | "ready" | "failed";

export interface Browsing {
  /** null while the user picks a library. */
  readonly library: DriveSummary | null;
  /** The library's root first, the open folder last. */
  readonly crumbs: readonly FolderCrumb[];
  readonly folders: readonly LibraryEntry[];
  readonly documents: readonly LibraryEntry[];
  readonly listing: Listing;
  readonly searchText: string;
  /** The listing waited for; the reply of any other is dropped. */
  readonly seq: number;
}

export type BrowsingAction =
  /** A folder is opened (its library and trail), and its listing numbered `seq` starts. */
  | {
      type: "opened";
      library: DriveSummary;
      crumbs: readonly FolderCrumb[];
      seq: number;
    }
  | {
      type: "listed";
      seq: number;
      folders: readonly LibraryEntry[];
      documents: readonly LibraryEntry[];
    }
  | { type: "listingFailed"; seq: number }
  /** Back to the choice of a library; the listing numbered `seq` (none) is waited for. */
  | { type: "cleared"; seq: number }
  | { type: "searchTyped"; text: string };

export const INITIAL_BROWSING: Browsing = {
  library: null,
  crumbs: [],
  folders: [],
  documents: [],
  listing: "idle",
  searchText: "",
  seq: 0,
};

export function browsingReducer(state: Browsing, action: BrowsingAction): Browsing {
  switch (action.type) {
    case "opened":
      // The folders stay drawn until the new ones come; the documents go at once.
      return {
        ...state,
        library: action.library,
        crumbs: action.crumbs,
        documents: [],
        listing: "loading",
        searchText: "",
        seq: action.seq,
      };
    case "listed":
      if (action.seq !== state.seq) return state;
      return { ...state, folders: action.folders, documents: action.documents, listing: "ready" };
    case "listingFailed":
      if (action.seq !== state.seq) return state;
      return { ...state, folders: [], documents: [], listing: "failed" };
    case "cleared":
      return { ...INITIAL_BROWSING, seq: action.seq };
    case "searchTyped":
      return { ...state, searchText: action.text };
  }
}

/** The open folder's id: the trail's last crumb, the library's root before any. */
export function openFolderId(crumbs: readonly FolderCrumb[]): string {
  return crumbs[crumbs.length - 1]?.id ?? "root";
}
