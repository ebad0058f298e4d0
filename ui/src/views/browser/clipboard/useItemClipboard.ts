// The browser's own clipboard of entries: cut or copy puts the selection in it, paste moves
// or copies it into the folder shown (asking what to do on a name conflict), a cut is emptied
// once pasted, and copies are listed again a little later, when Graph has made them. A paste
// running when the browser goes stops there: no further entry, no monitor read, nothing told.
// A conflict belongs to the folder pasted into: its suggested name and the entry "Substituir"
// replaces come from that folder's entries, also when the user has opened another one since.
import { useEffect, useRef, useState } from "react";
import type { LibraryEntry } from "../../../lib/graph";
import { undoRecord, type MoveUndoRecord } from "../../../lib/moves";
import {
  answerConflict,
  cutOrCopy,
  pasteItems,
  type ItemClipboard,
  type Notify,
  type PasteConflict,
  type PasteGraph,
  type PastedMove,
} from "./paste";
import type { PasteChoice } from "./PasteConflictDialog";

/** After a copy is requested, the listing is read again these many ms later to pick it up. */
export const COPY_REFRESH_DELAYS_MS = [1200, 3500];

export interface ItemClipboardOptions {
  graph: PasteGraph;
  notify: Notify;
  libraryId: string;
  folderId: string;
  folderName: string;
  /** The entries of the folder shown. */
  entries: readonly LibraryEntry[];
  refresh: () => void;
  /** A move pasted, kept so that it can be undone. */
  recordMove: (record: MoveUndoRecord) => void;
}

export function useItemClipboard(options: ItemClipboardOptions) {
  const { graph, notify, libraryId, folderId, folderName, entries } = options;
  const [clipboard, setClipboard] = useState<ItemClipboard | null>(null);
  // With the entries of the folder pasted into, as they were when the paste began.
  const [pending, setPending] = useState<{
    conflict: PasteConflict;
    pastedInto: readonly LibraryEntry[];
  } | null>(null);
  const conflict = pending?.conflict ?? null;
  /** The entries of the conflict's folder: those shown while it is shown, else the paste's own. */
  const conflictEntries =
    pending === null
      ? []
      : libraryId === pending.conflict.libraryId && folderId === pending.conflict.targetFolderId
        ? entries
        : pending.pastedInto;
  // The browser's refresh lists the folder shown when it runs, not the one of the paste.
  const { refresh } = options;
  const pendingRefreshes = useRef<ReturnType<typeof setTimeout>[]>([]);
  const cancelPendingRefreshes = () => {
    for (const timer of pendingRefreshes.current) clearTimeout(timer);
    pendingRefreshes.current = [];
  };
  useEffect(() => cancelPendingRefreshes, []);
  // Aborted when the browser goes; a new one for each time it is shown.
  const shown = useRef<AbortController | null>(null);
  useEffect(() => {
    const controller = new AbortController();
    shown.current = controller;
    return () => {
      controller.abort();
    };
  }, []);

  const recordPastedMove = (move: PastedMove | null) => {
    if (move !== null)
      options.recordMove(undoRecord(move.libraryId, move.targetFolderId, move.entries));
  };

  const paste = async (held: ItemClipboard) => {
    cancelPendingRefreshes();
    const signal = shown.current?.signal;
    if (signal === undefined) return;
    const gone = () => signal.aborted;
    if (gone()) return;
    const told: Notify = (...note) => {
      if (!gone()) notify(...note);
    };
    const target = { libraryId, folderId, folderName };
    const targetEntries = entries;
    const outcome = await pasteItems(held, target, graph, told, signal);
    if (gone() || outcome.kind === "refused") return;
    if (outcome.kind === "conflict") {
      setPending({ conflict: outcome.conflict, pastedInto: targetEntries });
      return;
    }
    recordPastedMove(outcome.move);
    if (held.action === "cut") setClipboard((now) => (now === held ? null : now));
    refresh();
    if (outcome.copies > 0) {
      pendingRefreshes.current = COPY_REFRESH_DELAYS_MS.map((delay) =>
        setTimeout(() => {
          refresh();
        }, delay),
      );
    }
  };

  return {
    clipboard,
    conflict,
    /** The names in the folder of the conflict shown, among which its new name must be free. */
    conflictNames: conflictEntries.map((entry) => entry.name),
    filled: clipboard !== null && clipboard.items.length > 0,
    hold: (action: "cut" | "copy", items: readonly LibraryEntry[]) => {
      setClipboard(cutOrCopy(action, items, libraryId, notify));
    },
    paste: () => {
      if (clipboard !== null) void paste(clipboard);
    },
    settleConflict: (choice: PasteChoice, newName: string) => {
      const asked = conflict;
      const loaded = conflictEntries;
      setPending(null);
      if (asked === null) return;
      void answerConflict(choice, asked, newName, loaded, graph, notify).then(
        ({ pasted, move }) => {
          recordPastedMove(move);
          if (pasted && shown.current?.signal.aborted === false) refresh();
        },
      );
    },
  };
}

export type ItemClipboardHook = ReturnType<typeof useItemClipboard>;
