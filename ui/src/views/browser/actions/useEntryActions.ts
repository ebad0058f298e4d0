// What the user does with entries through their menus, their buttons and the selection bar:
// opening (a folder in the browser, a file as the open preference says), previewing, the menu
// entries and the selection's bulk actions.
import type { Dispatch, SetStateAction } from "react";
import type { DriveSummary, LibraryEntry } from "../../../lib/graph";
import { isFolderEntry } from "../../../lib/items";
import { isImageEntry } from "../../../lib/preview";
import { emptySelection, selectionClick, type Selection } from "../../../lib/selection";
import { SETTING_KEYS } from "../../../lib/settings";
import { readKey } from "../../../lib/storage";
import { useBrivantaActions, type BrivantaActionTable } from "../../../services/actions";
import { logFailure } from "../../../services/log";
import { useNotifications } from "../../../services/notifications";
import type { Sharing } from "../../share";
import type { Creation } from "../creation/useCreation";
import type { BrowserDialog } from "./useBrowserDialog";
import type { MenuAction } from "./entryMenus";

export type DocumentActionName = keyof BrivantaActionTable["documents"];

const NO_SELECTION: Selection<LibraryEntry> = emptySelection();

/** "app" (also when absent) or "web", read at each open. */
function opensOnTheWeb(): boolean {
  return readKey(window.localStorage, SETTING_KEYS.openPreference) === "web";
}

export interface EntryActionsOptions {
  library: DriveSummary;
  /** The folder's entries, and the selection, which actions on the selection read. */
  entries: readonly LibraryEntry[];
  selection: Selection<LibraryEntry>;
  setSelection: Dispatch<SetStateAction<Selection<LibraryEntry>>>;
  /** The files shown, among which an image previews with the others. */
  visibleFiles: readonly LibraryEntry[];
  /** A Graph search's results are shown: a folder among them opens through its path. */
  searching: boolean;
  openFolder: (entry: LibraryEntry) => void;
  openFolderResult: (entry: LibraryEntry) => Promise<void>;
  goToEntryFolder: (entry: LibraryEntry) => void;
  openDialog: (dialog: BrowserDialog) => void;
  sharing: Sharing;
  creation: Creation;
  exportFiles: (entries: readonly LibraryEntry[], mode: "separate" | "zip") => Promise<void>;
  refreshAll: () => void;
}

export function useEntryActions(options: EntryActionsOptions) {
  const actions = useBrivantaActions();
  const { addNotification } = useNotifications();
  const { library, selection, setSelection, openDialog, sharing, refreshAll } = options;

  const runAction = (action: DocumentActionName, entry: LibraryEntry): Promise<void> =>
    actions.documents[action]({ library, document: entry }).catch((error: unknown) => {
      logFailure(`Ação de documento falhou (${action})`, error);
    });
  const openDocument = (entry: LibraryEntry) =>
    void runAction(opensOnTheWeb() ? "openInWeb" : "openInApp", entry);

  /** A folder opens in the browser: a Graph search's folder result through its path. */
  const openFolderEntry = (entry: LibraryEntry) => {
    if (options.searching) void options.openFolderResult(entry);
    else options.openFolder(entry);
  };

  /** A folder opens in the browser; a file the way the open preference says. */
  const openEntry = (entry: LibraryEntry) => {
    if (isFolderEntry(entry)) openFolderEntry(entry);
    else openDocument(entry);
  };

  /** A folder opens; an image shows with the listing's images; any other file alone. */
  const previewEntry = (entry: LibraryEntry) => {
    if (isFolderEntry(entry)) {
      openFolderEntry(entry);
      return;
    }
    const images = isImageEntry(entry)
      ? options.visibleFiles.filter((e) => isImageEntry(e))
      : undefined;
    openDialog(
      images === undefined
        ? { kind: "preview", entry }
        : { kind: "preview", entry, gallery: images.length > 0 ? images : [entry] },
    );
    setSelection(selectionClick(NO_SELECTION, entry, [entry], {}));
  };

  const menuAction = (action: MenuAction, entry: LibraryEntry) => {
    switch (action) {
      case "preview":
        previewEntry(entry);
        return;
      case "goToFolder":
        options.goToEntryFolder(entry);
        return;
      case "versions":
        openDialog({ kind: "versions", entry });
        return;
      case "copyLink":
        sharing.copyLink(entry);
        return;
      case "share":
        sharing.share(entry);
        return;
      case "openInApp":
        if (isFolderEntry(entry)) openFolderEntry(entry);
        else void runAction("openInApp", entry);
        return;
      case "openInWeb":
      case "moveTo":
      case "download":
        void runAction(action, entry);
        return;
      case "addToFavorites":
      case "removeFromFavorites":
      case "rename":
        void runAction(action, entry).then(refreshAll);
        return;
      case "delete":
        openDialog({ kind: "delete", targets: [entry] });
        return;
      case "upload":
        options.creation.openPicker({ id: entry.id, name: entry.name });
        return;
      case "externalUpload":
        void options.exportFiles([entry], "separate");
        return;
    }
  };

  const forEachSelected = (action: DocumentActionName, chosen: readonly LibraryEntry[]) => {
    void Promise.all(chosen.map((entry) => runAction(action, entry)));
  };

  const downloadSelection = () => {
    const files = selection.items.filter((entry) => !isFolderEntry(entry));
    const folders = selection.items.length - files.length;
    if (files.length === 0) {
      addNotification(
        "Download indisponível",
        "Selecione arquivos para baixar (pastas não podem ser baixadas diretamente).",
        "warning",
      );
      return;
    }
    if (folders > 0) {
      addNotification(
        "Itens ignorados",
        `${String(folders)} pasta(s) foram ignoradas no download.`,
        "info",
      );
    }
    forEachSelected("download", files);
  };

  const moveSelection = () => {
    if (selection.items.length === 0) {
      addNotification("Ação indisponível", "Selecione ao menos um item para mover.", "info");
      return;
    }
    openDialog({ kind: "move", targets: selection.items });
  };

  const renameSelected = () => {
    const chosen = selection.items[0];
    if (chosen === undefined) return;
    const found =
      options.entries.find((entry) => entry.id === chosen.id) ??
      selection.items.find((entry) => entry.id === chosen.id);
    if (found === undefined) {
      addNotification(
        "Não foi possível renomear",
        `Item não encontrado: ${chosen.name}`,
        "warning",
      );
      return;
    }
    void runAction("rename", found).then(refreshAll);
  };

  return {
    runAction,
    openDocument,
    openEntry,
    menuAction,
    forEachSelected,
    downloadSelection,
    moveSelection,
    renameSelected,
  };
}

export type EntryActions = ReturnType<typeof useEntryActions>;
