// What each of the browser's key actions does (keyMap.ts says which key is which action, and
// useBrowserKeys.ts when a key acts), over the concern hooks the browser composes.
import type { Dispatch, SetStateAction } from "react";
import type { LibraryEntry } from "../../../lib/graph";
import type { Selection } from "../../../lib/selection";
import type { Sharing } from "../../share";
import type { BrowserDialog } from "../actions/useBrowserDialog";
import type { EntryActions } from "../actions/useEntryActions";
import type { ItemClipboardHook } from "../clipboard/useItemClipboard";
import type { Creation } from "../creation/useCreation";
import type { Moves } from "../drops/useMoves";
import type { FolderNavigation } from "../navigation/useFolderNavigation";
import type { QuickFilterState } from "../search/useQuickFilter";
import type { KeyAction } from "./keyMap";

export interface KeyActionsInput {
  selection: Selection<LibraryEntry>;
  setSelection: Dispatch<SetStateAction<Selection<LibraryEntry>>>;
  /** The folder's entries: Ctrl+A selects them all. */
  entries: readonly LibraryEntry[];
  trailLength: number;
  quick: Pick<QuickFilterState, "open" | "close">;
  entryActions: Pick<EntryActions, "openEntry" | "renameSelected">;
  navigation: Pick<FolderNavigation, "jumpToCrumb">;
  creation: Pick<Creation, "openNewFolder">;
  sharing: Pick<Sharing, "copyLinks">;
  itemClipboard: Pick<ItemClipboardHook, "hold" | "paste">;
  moves: Pick<Moves, "undoLastMove">;
  openDialog: (dialog: BrowserDialog) => void;
  /** F5: the folder shown (and the libraries) listed again. */
  reload: () => void;
}

export function keyActions(input: KeyActionsInput): Record<KeyAction, () => void> {
  const { selection, setSelection, entries, entryActions, itemClipboard } = input;
  return {
    closeQuickFilter: input.quick.close,
    rename: entryActions.renameSelected,
    delete: () => {
      input.openDialog({ kind: "delete", targets: selection.items });
    },
    up: () => {
      input.navigation.jumpToCrumb(input.trailLength - 2);
    },
    open: () => {
      const chosen = selection.items[0];
      if (chosen !== undefined) entryActions.openEntry(chosen);
    },
    reload: input.reload,
    newFolder: input.creation.openNewFolder,
    selectAll: () => {
      setSelection({ items: [...entries], anchorId: entries[0]?.id ?? null });
    },
    quickFilter: input.quick.open,
    copyLinks: () => {
      input.sharing.copyLinks(selection.items);
    },
    cut: () => {
      itemClipboard.hold("cut", selection.items);
    },
    copy: () => {
      itemClipboard.hold("copy", selection.items);
    },
    paste: itemClipboard.paste,
    undo: () => void input.moves.undoLastMove(),
  };
}
