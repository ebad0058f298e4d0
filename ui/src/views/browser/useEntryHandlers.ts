// What the entries do when clicked, checked, opened, pressed or dragged, and their menus and
// buttons, as one object for the browser's life (useStableHandlers): the list's memoised rows
// draw again only when their own props change.
import type { Dispatch, SetStateAction } from "react";
import type { LibraryEntry } from "../../lib/graph";
import { isFolderEntry } from "../../lib/items";
import { selectionClick, type Selection } from "../../lib/selection";
import type { BrowserDialog } from "./actions/useBrowserDialog";
import type { EntryActions } from "./actions/useEntryActions";
import type { Creation } from "./creation/useCreation";
import type { EntryHandlers } from "./list/entryProps";
import type { Transfers } from "./transfers/useTransfers";
import { useStableHandlers } from "./useStableHandlers";

export interface EntryHandlersInput {
  /** The entries shown, in their order; the files among them, for a click's range. */
  visible: readonly LibraryEntry[];
  visibleFiles: readonly LibraryEntry[];
  setSelection: Dispatch<SetStateAction<Selection<LibraryEntry>>>;
  entryActions: Pick<EntryActions, "openEntry" | "runAction">;
  openDialog: (dialog: BrowserDialog) => void;
  creation: Pick<Creation, "openPicker">;
  hover: {
    pointerOver: EntryHandlers["onPointerOver"];
    pointerLeave: EntryHandlers["onPointerLeave"];
  };
  goToEntryFolder: (entry: LibraryEntry) => void;
  transfers: Pick<Transfers, "startDragOut">;
  /** A press that may start dragging the entry onto a folder. */
  pressEntry: EntryHandlers["onEntryPointerDown"];
}

/** A press on a button or a checkbox of an entry is theirs, not the entry's. */
function pressOnButton(event: { target: EventTarget | null }): boolean {
  const target = event.target;
  return target instanceof Element && target.closest(".entry-button, .entry-check") !== null;
}

export function useEntryHandlers(input: EntryHandlersInput): EntryHandlers {
  const { visible, visibleFiles, setSelection, entryActions, creation, transfers } = input;
  return useStableHandlers<EntryHandlers>({
    onEntryClick: (entry, event) => {
      if (isFolderEntry(entry)) {
        entryActions.openEntry(entry);
        return;
      }
      setSelection((current) =>
        selectionClick(current, entry, visibleFiles, {
          shift: event.shiftKey,
          toggle: event.ctrlKey || event.metaKey,
        }),
      );
    },
    onCheckbox: (entry, event) => {
      setSelection((current) =>
        selectionClick(current, entry, visible, { shift: event.shiftKey, forceToggle: true }),
      );
    },
    onOpen: entryActions.openEntry,
    onMenu: (entry, place, x, y) => {
      input.openDialog({ kind: "menu", entry, place, x, y });
    },
    onOpenInApp: (entry) => {
      void entryActions.runAction("openInApp", entry);
    },
    onOpenInWeb: (entry) => {
      void entryActions.runAction("openInWeb", entry);
    },
    onUploadInto: (entry) => {
      creation.openPicker({ id: entry.id, name: entry.name });
    },
    onPointerOver: input.hover.pointerOver,
    onPointerLeave: input.hover.pointerLeave,
    onGoToFolder: input.goToEntryFolder,
    onEntryPointerDown: (entry, event) => {
      if (event.button !== 0 || pressOnButton(event)) return;
      if (event.altKey && !isFolderEntry(entry)) void transfers.startDragOut(entry, event);
      else input.pressEntry(entry, event);
    },
    onDragHandle: (entry, event) => {
      void transfers.startDragOut(entry, event);
    },
  });
}
