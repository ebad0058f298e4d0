// The action table's face: what every view calls on documents and libraries, the requests of the
// library operations, and the document dialogs the table waits on.
import type { DriveSummary, LibraryEntry, UploadedItem, UploadFile } from "../../lib/graph";
import type { NotificationsValue } from "../notifications";

export interface DocumentTarget {
  library: DriveSummary;
  document: LibraryEntry;
}

export interface UploadRequest {
  library: DriveSummary;
  files: readonly UploadFile[];
  targetFolderId?: string;
  targetFolderName?: string;
  suppressStartNotification?: boolean;
}

export interface CreateFolderRequest {
  library: DriveSummary;
  name: string;
  parentFolderId?: string;
}

export type DocumentAction = (target: DocumentTarget) => Promise<void>;

export interface BrivantaActionTable {
  documents: {
    openInApp: DocumentAction;
    openInWeb: DocumentAction;
    addToFavorites: DocumentAction;
    removeFromFavorites: DocumentAction;
    moveTo: DocumentAction;
    rename: DocumentAction;
    download: DocumentAction;
    delete: DocumentAction;
  };
  libraries: {
    refresh: (target: { library: DriveSummary }) => Promise<void>;
    /** The drive items made, in the order of the files (files not sent have none). */
    upload: (request: UploadRequest) => Promise<UploadedItem[]>;
    createFolder: (request: CreateFolderRequest) => Promise<void>;
  };
}

/** A dialog for one document, open until `close`. */
export interface DocumentDialogRequest {
  document: LibraryEntry;
  close: () => void;
}

export interface MoveDialogRequest extends DocumentDialogRequest {
  /** A run of the dialog moved the document. */
  moved: () => void;
}

/** The dialogs of one document the action table waits on; each is null while it is not open. */
export interface ActionDialogState {
  moving: MoveDialogRequest | null;
  renaming: DocumentDialogRequest | null;
  deleting: DocumentDialogRequest | null;
}

export type Notify = NotificationsValue["addNotification"];

/** What the console lines of the action table start with. */
export const PREFIX = "[BrivantaActions] ";
