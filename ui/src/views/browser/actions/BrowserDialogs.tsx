// The browser's one open menu or dialog (an entry's menu, delete, move, preview, versions)
// and the paste's name conflict, drawn over the entries.
import type { Dispatch, SetStateAction } from "react";
import { EntryMenu } from "../../../components/EntryMenu";
import { DeleteDialog, MoveToDialog } from "../../../dialogs/items";
import type { DriveSummary, LibraryEntry } from "../../../lib/graph";
import { isFolderEntry, makeUniqueName } from "../../../lib/items";
import { emptySelection, selectionClick, withoutIds, type Selection } from "../../../lib/selection";
import { useFavorites } from "../../../services/favorites";
import { DocumentPreview } from "../../preview";
import { VersionHistoryDialog } from "../../versions";
import type { PasteConflict } from "../clipboard/paste";
import { PasteConflictDialog, type PasteChoice } from "../clipboard/PasteConflictDialog";
import { dialogOf, type BrowserDialog, type BrowserDialogKind } from "./useBrowserDialog";
import { entryMenu, type MenuAction } from "./entryMenus";

const NO_SELECTION: Selection<LibraryEntry> = emptySelection();

export interface BrowserDialogsProps {
  library: DriveSummary;
  dialog: BrowserDialog | null;
  openDialog: (dialog: BrowserDialog) => void;
  closeDialog: (kind: BrowserDialogKind) => void;
  /** The menu's entries: those of search results show "Ir para a pasta". */
  showsResults: boolean;
  onMenuAction: (action: MenuAction, entry: LibraryEntry) => void;
  setSelection: Dispatch<SetStateAction<Selection<LibraryEntry>>>;
  pasteConflict: PasteConflict | null;
  /** The names in the conflict's folder. */
  pasteConflictNames: readonly string[];
  onPasteChoice: (choice: PasteChoice, newName: string) => void;
  refreshAll: () => void;
}

export function BrowserDialogs(props: BrowserDialogsProps) {
  const { library, dialog, openDialog, closeDialog, setSelection, refreshAll } = props;
  const { isItemFavorite } = useFavorites();
  const menu = dialogOf(dialog, "menu");
  const preview = dialogOf(dialog, "preview");
  const versions = dialogOf(dialog, "versions");
  const deleting = dialogOf(dialog, "delete");
  const moving = dialogOf(dialog, "move");
  return (
    <>
      {menu !== null && (
        <EntryMenu
          x={menu.x}
          y={menu.y}
          label={`Ações de ${menu.entry.name}`}
          items={entryMenu(
            menu.place,
            isFolderEntry(menu.entry),
            isItemFavorite(menu.entry.id),
            props.showsResults,
          ).map(({ label, action }) => ({
            label,
            onSelect: () => {
              props.onMenuAction(action, menu.entry);
            },
          }))}
          onClose={() => {
            closeDialog("menu");
          }}
        />
      )}
      <DocumentPreview
        document={preview?.entry ?? null}
        library={library}
        imageItems={preview?.gallery}
        onNavigateImage={(entry) => {
          if (preview !== null) openDialog({ ...preview, entry });
          setSelection(selectionClick(NO_SELECTION, entry, [entry], {}));
        }}
        onClose={() => {
          closeDialog("preview");
        }}
      />
      <VersionHistoryDialog
        isOpen={versions !== null}
        document={versions?.entry ?? null}
        onClose={() => {
          closeDialog("versions");
        }}
        onRestored={refreshAll}
      />
      {props.pasteConflict !== null && (
        <PasteConflictDialog
          conflict={props.pasteConflict}
          suggestedName={makeUniqueName(props.pasteConflict.item.name, props.pasteConflictNames)}
          onChoose={props.onPasteChoice}
        />
      )}
      {deleting !== null && (
        <DeleteDialog
          isOpen
          documents={deleting.targets}
          onClose={() => {
            closeDialog("delete");
          }}
          onSuccess={(deletedIds) => {
            if (deletedIds.length === 0) return;
            setSelection((current) => withoutIds(current, deletedIds));
            refreshAll();
          }}
        />
      )}
      {moving !== null && (
        <MoveToDialog
          isOpen
          sourceItems={moving.targets}
          currentDriveId={moving.targets[0]?.driveId ?? library.id}
          onClose={() => {
            closeDialog("move");
          }}
          onSuccess={refreshAll}
        />
      )}
    </>
  );
}
