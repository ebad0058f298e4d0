// What is open over the browser's entries: at most one of an entry's menu, the delete and
// move dialogs, the preview and the version history.
import { useCallback, useState } from "react";
import type { LibraryEntry } from "../../../lib/graph";
import type { MenuPlace } from "./entryMenus";

export type BrowserDialog =
  | { kind: "menu"; entry: LibraryEntry; place: MenuPlace; x: number; y: number }
  | { kind: "delete"; targets: readonly LibraryEntry[] }
  | { kind: "move"; targets: readonly LibraryEntry[] }
  /** An image comes with the listing's images to step through. */
  | { kind: "preview"; entry: LibraryEntry; gallery?: readonly LibraryEntry[] }
  | { kind: "versions"; entry: LibraryEntry };

export type BrowserDialogKind = BrowserDialog["kind"];

/** The dialog of this kind when it is the one open. */
export function dialogOf<K extends BrowserDialogKind>(
  dialog: BrowserDialog | null,
  kind: K,
): Extract<BrowserDialog, { kind: K }> | null {
  return dialog?.kind === kind ? (dialog as Extract<BrowserDialog, { kind: K }>) : null;
}

export function useBrowserDialog() {
  const [dialog, setDialog] = useState<BrowserDialog | null>(null);
  /** Closes the dialog of this kind; one of another kind opened meanwhile stays. */
  const close = useCallback((kind: BrowserDialogKind) => {
    setDialog((shown) => (shown?.kind === kind ? null : shown));
  }, []);
  return { dialog, open: setDialog, close };
}
