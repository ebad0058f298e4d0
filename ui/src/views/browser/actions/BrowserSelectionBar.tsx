// The selection bar over the browser's entries, wired to what its buttons do: the entries'
// bulk actions, their links, the delete question, the drag-out and the zip exports.
import type { LibraryEntry } from "../../../lib/graph";
import { isFolderEntry } from "../../../lib/items";
import { useNotifications } from "../../../services/notifications";
import { SelectionBar } from "../../selection";
import type { Sharing } from "../../share";
import type { Transfers } from "../transfers/useTransfers";
import type { BrowserDialog } from "./useBrowserDialog";
import type { EntryActions } from "./useEntryActions";

export interface BrowserSelectionBarProps {
  selected: readonly LibraryEntry[];
  /** A preview or version history covers the entries: the bar hides. */
  covered: boolean;
  onClear: () => void;
  entryActions: Pick<EntryActions, "moveSelection" | "forEachSelected" | "downloadSelection">;
  sharing: Pick<Sharing, "copyLinks">;
  transfers: Pick<Transfers, "startDragOut" | "exportFiles" | "zip" | "hint">;
  openDialog: (dialog: BrowserDialog) => void;
}

export function BrowserSelectionBar({
  selected,
  covered,
  onClear,
  entryActions,
  sharing,
  transfers,
  openDialog,
}: BrowserSelectionBarProps) {
  const { addNotification } = useNotifications();
  return (
    <SelectionBar
      selectedCount={covered ? 0 : selected.length}
      selectedItems={selected}
      onClearSelection={onClear}
      onMoveTo={entryActions.moveSelection}
      onCopyLink={() => {
        sharing.copyLinks(selected);
      }}
      onOpenInApp={() => {
        entryActions.forEachSelected("openInApp", selected);
      }}
      onOpenInWeb={() => {
        entryActions.forEachSelected("openInWeb", selected);
      }}
      onDownload={entryActions.downloadSelection}
      onDelete={() => {
        if (selected.length > 0) openDialog({ kind: "delete", targets: selected });
      }}
      onExternalDragPointerDown={(event) => {
        if (event.button !== 0) return;
        const first = selected.find((entry) => !isFolderEntry(entry));
        if (first === undefined) {
          event.preventDefault();
          addNotification(
            "Ação indisponível",
            "Selecione ao menos um arquivo para arrastar para fora.",
            "info",
          );
          return;
        }
        void transfers.startDragOut(first, event);
      }}
      onZip={() => {
        void transfers.exportFiles(selected, "zip");
      }}
      onZipToSharePoint={transfers.zip.openDialog}
      coachActive={transfers.hint.shown}
    />
  );
}
