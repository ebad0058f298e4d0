// What the browser creates in a folder: the "Novo" menu, the new-folder dialog,
// the new-document prompt (a blank document uploaded and then opened by the id
// the upload gave it) and the file picker, whose files go into the folder a
// folder action named or else into the current folder.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { EntryMenu } from "../../../components/EntryMenu";
import { useLatest } from "../../../hooks/useLatest";
import type { DriveSummary, LibraryEntry } from "../../../lib/graph";
import {
  blankContent,
  NEW_DOCUMENT_KINDS,
  newDocumentFileName,
  type NewDocumentKind,
} from "../../../lib/newDocuments";
import { useBrivantaActions } from "../../../services/actions";
import { logFailure } from "../../../services/log";
import { ROOT_ID } from "../navigation/history";
import { NewDocumentPrompt, NewFolderDialog } from "./NameDialogs";

/** When the new document is looked for in the listing: 900 ms after the upload, then every 700 ms. */
export const OPEN_LOOK_DELAYS_MS: readonly number[] = [900, 700, 700, 700, 700];

export interface CreationOptions {
  library: DriveSummary;
  /** The current folder ("root" at the library's root) and its shown name. */
  folderId: string;
  folderName: string;
  /** The entries loaded for the current folder. */
  entries: readonly LibraryEntry[];
  refreshAll: () => void;
  reloadFolder: () => void;
  /** Opens a file the way the open preference says. */
  openDocument: (entry: LibraryEntry) => void;
}

export interface UploadTarget {
  id: string;
  name: string;
}

export interface Creation {
  openNewMenu: (x: number, y: number) => void;
  openNewFolder: () => void;
  /** The file picker; with a target, the chosen files go into that folder. */
  openPicker: (target?: UploadTarget) => void;
  /** The "Novo" menu is open (its dialogs count themselves as open modals). */
  menuOpen: boolean;
  elements: ReactNode;
}

export function useCreation(options: CreationOptions): Creation {
  const actions = useBrivantaActions();
  const latest = useRef(options);
  useLatest(latest, options);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [folderOpen, setFolderOpen] = useState(false);
  const [folderName, setFolderName] = useState("");
  const [documentKind, setDocumentKind] = useState<NewDocumentKind | null>(null);
  const [documentName, setDocumentName] = useState("");
  const [working, setWorking] = useState(false);
  const picker = useRef<HTMLInputElement>(null);
  const pendingTarget = useRef<UploadTarget | null>(null);
  const openTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(
    () => () => {
      clearTimeout(openTimer.current);
    },
    [],
  );

  const folderTarget = (id: string) => (id === ROOT_ID ? undefined : id);

  const createFolder = async () => {
    const name = folderName.trim();
    if (name === "") return;
    const { library, folderId, refreshAll } = latest.current;
    setWorking(true);
    try {
      await actions.libraries.createFolder({
        library,
        name,
        parentFolderId: folderTarget(folderId),
      });
    } catch (error) {
      // The action told the user; the dialog stays with the name.
      logFailure("Falha ao criar a pasta", error);
      return;
    } finally {
      setWorking(false);
    }
    setFolderOpen(false);
    setFolderName("");
    refreshAll();
  };

  /** Opens the new document once the listing holds an entry with its id; gives up after the last look. */
  const openWhenListed = (id: string, look = 0) => {
    const delay = OPEN_LOOK_DELAYS_MS[look];
    if (delay === undefined) return;
    openTimer.current = setTimeout(() => {
      const found = latest.current.entries.find((entry) => entry.id === id);
      if (found === undefined) openWhenListed(id, look + 1);
      else latest.current.openDocument(found);
    }, delay);
  };

  const createDocument = async () => {
    const kind = documentKind;
    const name = documentName.trim();
    if (kind === null || name === "") return;
    const { library, folderId, folderName: target, reloadFolder } = latest.current;
    setWorking(true);
    try {
      const fileName = newDocumentFileName(name, kind);
      const file = new File([blankContent(kind.type)], fileName, { type: kind.mimeType });
      const made = await actions.libraries.upload({
        library,
        files: [file],
        targetFolderId: folderTarget(folderId),
        targetFolderName: target,
      });
      reloadFolder();
      // By the id the upload returned: an older file of the typed name (the new one kept both) is not it.
      const id = made[0]?.id ?? "";
      if (kind.type !== "txt" && id !== "") {
        clearTimeout(openTimer.current);
        openWhenListed(id);
      }
    } catch (error) {
      logFailure("Falha ao criar o documento", error);
    } finally {
      setWorking(false);
      setDocumentKind(null);
      setDocumentName("");
    }
  };

  const uploadPicked = async (files: File[]) => {
    const { library, folderId, folderName: current, refreshAll } = latest.current;
    const target = pendingTarget.current;
    try {
      if (files.length === 0) return;
      await actions.libraries.upload({
        library,
        files,
        targetFolderId: target?.id ?? folderTarget(folderId),
        targetFolderName: target?.name || current || library.name,
      });
      refreshAll();
    } catch (error) {
      logFailure("Falha no upload dos arquivos escolhidos", error);
    } finally {
      pendingTarget.current = null;
      // The same files can be chosen again.
      if (picker.current !== null) picker.current.value = "";
    }
  };

  const newMenuItems = [
    {
      label: "Pasta",
      onSelect: () => {
        setFolderOpen(true);
      },
    },
    ...NEW_DOCUMENT_KINDS.map((kind, index) => ({
      label: `${kind.label} (${kind.extension})`,
      separatorBefore: index === 0,
      onSelect: () => {
        setDocumentKind(kind);
        setDocumentName(kind.defaultName);
      },
    })),
  ];

  const elements = (
    <>
      {menu !== null && (
        <EntryMenu
          x={menu.x}
          y={menu.y}
          label="Novo"
          items={newMenuItems}
          onClose={() => {
            setMenu(null);
          }}
        />
      )}
      <NewFolderDialog
        open={folderOpen}
        value={folderName}
        onChange={setFolderName}
        working={working}
        onSubmit={() => void createFolder()}
        onClose={() => {
          setFolderOpen(false);
        }}
      />
      <NewDocumentPrompt
        open={documentKind !== null}
        label={documentKind?.label ?? ""}
        value={documentName}
        onChange={setDocumentName}
        working={working}
        onSubmit={() => void createDocument()}
        onClose={() => {
          setDocumentKind(null);
          setDocumentName("");
        }}
      />
      <input
        ref={picker}
        type="file"
        multiple
        hidden
        data-testid="upload-picker"
        onChange={(event) => {
          void uploadPicked(Array.from(event.currentTarget.files ?? []));
        }}
      />
    </>
  );

  return {
    openNewMenu: (x, y) => {
      setMenu({ x, y });
    },
    openNewFolder: () => {
      setFolderOpen(true);
    },
    openPicker: (target) => {
      // A picker closed without a choice leaves no target behind for the next one.
      pendingTarget.current = target ?? null;
      picker.current?.click();
    },
    menuOpen: menu !== null,
    elements,
  };
}
