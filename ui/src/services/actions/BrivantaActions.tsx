// BrivantaActions: the one table of operations on documents and libraries that
// every view calls (open, favourites, move, rename, download, delete, upload,
// new folder), which of the item dialogs those operations wait on, and the page's queue
// of questions (services/questions.tsx). The dialogs themselves are drawn above the views
// (dialogs/ActionDialogs.tsx) from that state.
import { createContext, use, useMemo, useRef, useState, type ReactNode } from "react";
import {
  cleanUploadName,
  folderOfPath,
  freshWebAddress,
  officeLink,
  officePrefix,
  uploadKey,
  uploadSummary,
  type UploadCounts,
} from "../lib/documentRules";
import { isUploadNameConflict } from "../lib/errors";
import type { DriveSummary, LibraryEntry, UploadedItem, UploadFile } from "../lib/graph";
import { isFolderEntry } from "../lib/items";
import { asRecord, text } from "../lib/json";
import { UPLOAD_CONFLICT_DIALOG_ID } from "../lib/dialogIds";
import { QuestionQueue } from "../lib/questions";
import { errorText } from "../lib/text";
import { dialog, invoke, isInsideHost, shellOpen } from "../host";
import { useAuth } from "./auth";
import { useFavorites } from "./favorites";
import { useGraphClient } from "./graph";
import { useNotifications } from "./notifications";
import { QuestionsProvider } from "./questions";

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

type DocumentAction = (target: DocumentTarget) => Promise<void>;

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

const PREFIX = "[BrivantaActions] ";
const CACHE_TTL_SECONDS = 21_600;

function warnOnly(name: string) {
  return () => {
    console.warn(PREFIX + name);
    return Promise.resolve();
  };
}

/** The table outside a provider: every operation only warns. */
const UNPROVIDED: BrivantaActionTable = {
  documents: {
    openInApp: warnOnly("openInApp"),
    openInWeb: warnOnly("openInWeb"),
    addToFavorites: warnOnly("addToFavorites"),
    removeFromFavorites: warnOnly("removeFromFavorites"),
    moveTo: warnOnly("moveTo"),
    rename: warnOnly("rename"),
    download: warnOnly("download"),
    delete: warnOnly("delete"),
  },
  libraries: {
    refresh: warnOnly("refreshLibrary"),
    upload: () => {
      console.warn(`${PREFIX}upload`);
      return Promise.resolve([]);
    },
    createFolder: warnOnly("createFolder"),
  },
};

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

const NO_ACTION_DIALOG: ActionDialogState = {
  moving: null,
  renaming: null,
  deleting: null,
};

const ActionsContext = createContext<BrivantaActionTable>(UNPROVIDED);
const ActionDialogsContext = createContext<ActionDialogState>(NO_ACTION_DIALOG);

export function useBrivantaActions(): BrivantaActionTable {
  return use(ActionsContext);
}

/** Which of the action table's document dialogs are open (for drawing them). */
export function useActionDialogs(): ActionDialogState {
  return use(ActionDialogsContext);
}

function openInNewTab(address: string): void {
  window.open(address, "_blank", "noopener");
}

/** The shell's open, else a new browser tab. */
async function openAddress(address: string): Promise<void> {
  try {
    await shellOpen(address);
  } catch {
    openInNewTab(address);
  }
}

function clickDownloadLink(address: string, name: string): void {
  const link = document.createElement("a");
  link.href = address;
  link.target = "_blank";
  link.rel = "noopener noreferrer";
  link.download = name;
  link.style.display = "none";
  document.body.append(link);
  link.click();
  setTimeout(() => {
    link.remove();
  }, 100);
}

function failureText(error: unknown): string {
  if (error instanceof Error && error.message !== "") return error.message;
  const shown = error === undefined || error === null ? "" : errorText(error);
  return shown === "" ? "Erro desconhecido" : shown;
}

/** A copy under the clean name, keeping type and modification time. */
function renamedFile(file: UploadFile, name: string): UploadFile {
  const lastModified = (file as Partial<File>).lastModified ?? Date.now();
  return new File([file], name, { type: file.type, lastModified });
}

export function BrivantaActions({
  children,
  actions,
}: {
  children: ReactNode;
  /** A replacement table, for tests. */
  actions?: BrivantaActionTable;
}) {
  const graph = useGraphClient();
  const { acquireToken } = useAuth();
  const { addNotification } = useNotifications();
  const { addFavoriteItem, removeFavoriteItem } = useFavorites();
  const uploadsInFlight = useRef(new Set<string>());
  const [questions] = useState(() => new QuestionQueue());
  const [moving, setMoving] = useState<MoveDialogRequest | null>(null);
  const [renaming, setRenaming] = useState<DocumentDialogRequest | null>(null);
  const [deleting, setDeleting] = useState<DocumentDialogRequest | null>(null);

  const table = useMemo<BrivantaActionTable>(() => {
    const showUploadError = (title: string, message: string) =>
      questions.tellFailure({ title, message });
    const whileOpen = (
      open: (request: DocumentDialogRequest | null) => void,
      document: LibraryEntry,
    ): Promise<void> =>
      new Promise((resolve) => {
        open({
          document,
          close: () => {
            open(null);
            resolve();
          },
        });
      });
    const whileMoving = (document: LibraryEntry): Promise<void> =>
      new Promise((resolve) => {
        setMoving({
          document,
          close: () => {
            setMoving(null);
            resolve();
          },
          moved: () => {
            addNotification("Movido", "Item movido com sucesso.", "success");
          },
        });
      });

    const openInApp: DocumentAction = async ({ document: item }) => {
      const webUrl = item.webUrl;
      if (!isInsideHost()) {
        if (webUrl !== undefined && webUrl !== "") openInNewTab(webUrl);
        return;
      }
      const prefix = officePrefix(item.name, webUrl);
      if (item.driveId === "") {
        if (webUrl !== undefined && webUrl !== "") await openAddress(webUrl);
        return;
      }
      try {
        if (prefix !== null && webUrl !== undefined) {
          const address = await freshWebAddress(
            async () => text(asRecord(await graph.getItem(item.driveId, item.id)).webUrl),
            webUrl,
          );
          await invoke("open_path_in_default_app", {
            path: officeLink(prefix, address, item.name),
          });
          return;
        }
        const token = await acquireToken();
        const prepared = await invoke("prepare_drag_cache_file", {
          token,
          driveId: item.driveId,
          itemId: item.id,
          fileName: item.name,
          ttlSeconds: CACHE_TTL_SECONDS,
        });
        const path = text(asRecord(prepared).path);
        if (path === undefined || path === "") {
          throw new Error("O app não retornou o caminho do arquivo local para abrir.");
        }
        await invoke("open_path_in_default_app", { path });
      } catch (error) {
        console.error(`${PREFIX}openInApp failed`, error);
        addNotification(
          "Erro ao abrir",
          `Não foi possível abrir "${item.name}" no app padrão.`,
          "error",
        );
      }
    };

    const openInWeb: DocumentAction = async ({ document: item }) => {
      if (item.webUrl !== undefined && item.webUrl !== "") await openAddress(item.webUrl);
    };

    const addToFavorites: DocumentAction = ({ document: item }) => {
      try {
        addFavoriteItem(item);
      } catch (error) {
        addNotification("Erro ao favoritar", `Não foi possível favoritar "${item.name}".`, "error");
        return Promise.reject(error instanceof Error ? error : new Error(String(error)));
      }
      addNotification(
        "Favorito adicionado",
        `O item "${item.name}" foi adicionado aos favoritos.`,
        "success",
      );
      return Promise.resolve();
    };

    const removeFromFavorites: DocumentAction = ({ document: item }) => {
      try {
        removeFavoriteItem(item.id);
      } catch (error) {
        addNotification(
          "Erro ao remover favorito",
          `Não foi possível remover "${item.name}".`,
          "error",
        );
        return Promise.reject(error instanceof Error ? error : new Error(String(error)));
      }
      addNotification(
        "Favorito removido",
        `O item "${item.name}" foi removido dos favoritos.`,
        "success",
      );
      return Promise.resolve();
    };

    const download: DocumentAction = async ({ document: item }) => {
      if (isFolderEntry(item)) {
        addNotification(
          "Download indisponível",
          "Pastas não podem ser baixadas diretamente. Selecione um ou mais arquivos para baixar.",
          "warning",
        );
        return;
      }
      if (item.driveId === "") throw new Error("DriveId ausente para download.");
      let address: string;
      try {
        address = await graph.getDownloadUrl(item.driveId, item.id);
      } catch {
        addNotification("Erro no download", `Falha ao baixar "${item.name}".`, "error");
        return;
      }
      try {
        const filePath = await dialog.save({
          defaultPath: item.name,
          filters: [{ name: "Todos os arquivos", extensions: ["*"] }],
        });
        if (filePath === null || filePath === "") return;
        addNotification("Download iniciado", `Baixando "${item.name}"...`, "info");
        await invoke("download_url_to_path", { url: address, filePath });
        addNotification(
          "Download concluído",
          `"${item.name}" salvo em:\n${folderOfPath(filePath)}`,
          "success",
          {
            label: "Abrir pasta",
            onClick: () => {
              invoke("reveal_in_file_manager", { path: filePath }).catch((error: unknown) => {
                console.error(`${PREFIX}reveal failed`, error);
              });
            },
          },
        );
      } catch (error) {
        console.warn(`${PREFIX}native download failed, trying fallback`, error);
        addNotification("Download iniciado", `Abrindo "${item.name}"...`, "info");
        try {
          await shellOpen(address);
        } catch {
          clickDownloadLink(address, item.name);
        }
      }
    };

    const upload = async (request: UploadRequest): Promise<UploadedItem[]> => {
      const { library, files, targetFolderName } = request;
      const target = request.targetFolderId ?? "root";
      const key = uploadKey(library.id, target, files);
      const made: UploadedItem[] = [];
      if (uploadsInFlight.current.has(key)) {
        console.warn(`${PREFIX}upload dedup: ignoring duplicate call`, {
          libraryId: library.id,
          targetFolderId: target,
          files: files.length,
        });
        return made;
      }
      uploadsInFlight.current.add(key);
      const named = targetFolderName !== undefined && targetFolderName !== "";
      try {
        if (request.suppressStartNotification !== true) {
          const where = named ? ` para "${targetFolderName}"` : "";
          addNotification(
            "Upload iniciado",
            `Enviando ${String(files.length)} arquivo(s)${where}...`,
            "info",
          );
        }
        const counts: UploadCounts = {
          sent: 0,
          notSent: 0,
          cancelled: 0,
          duplicates: 0,
          errors: 0,
        };
        let renamed = 0;
        const failed = async (title: string, error: unknown) => {
          await showUploadError(title, failureText(error));
          counts.errors += 1;
          counts.notSent += 1;
        };
        for (const original of files) {
          const clean = cleanUploadName(original.name);
          let file = original;
          if (clean !== original.name) {
            file = renamedFile(original, clean);
            renamed += 1;
          }
          try {
            made.push(
              ...(await graph.uploadFiles(library.id, target, [file], {
                conflictBehavior: "fail",
              })),
            );
            counts.sent += 1;
          } catch (error) {
            if (!isUploadNameConflict(error)) {
              await failed(`Falha ao enviar "${file.name}"`, error);
              continue;
            }
            counts.duplicates += 1;
            const where = named ? ` em "${targetFolderName}"` : "";
            addNotification(
              "Duplicado detectado",
              `O arquivo "${file.name}" já existe${where}.`,
              "warning",
              { label: "Ver opções", onClick: focusConflictDialog },
            );
            const choice = await questions.askConflict({
              dialogId: UPLOAD_CONFLICT_DIALOG_ID,
              fileName: file.name,
              ...(named ? { destinationName: targetFolderName } : {}),
              message: failureText(error),
            });
            if (choice === "cancel") {
              counts.notSent += 1;
              counts.cancelled += 1;
              continue;
            }
            try {
              made.push(
                ...(await graph.uploadFiles(library.id, target, [file], {
                  conflictBehavior: choice === "overwrite" ? "replace" : "rename",
                })),
              );
              counts.sent += 1;
            } catch (retryError) {
              await failed("Erro no upload", retryError);
            }
          }
        }
        if (renamed > 0) {
          addNotification(
            "Nome ajustado",
            `${String(renamed)} arquivo(s) tiveram caracteres inválidos substituídos por "_".`,
            "info",
          );
        }
        const summary = uploadSummary(counts);
        addNotification(summary.title, summary.text, summary.kind);
      } catch (error) {
        await showUploadError(
          "Erro no upload",
          error instanceof Error && error.message !== ""
            ? error.message
            : "Falha ao enviar arquivos.",
        );
      } finally {
        uploadsInFlight.current.delete(key);
      }
      return made;
    };

    const createFolder = async ({ library, name, parentFolderId }: CreateFolderRequest) => {
      try {
        await graph.createFolder(library.id, parentFolderId ?? "root", name);
      } catch (error) {
        addNotification(
          "Erro ao criar pasta",
          `Não foi possível criar a pasta "${name}".`,
          "error",
        );
        throw error;
      }
      addNotification("Pasta criada", `A pasta "${name}" foi criada com sucesso.`, "success");
    };

    return {
      documents: {
        openInApp,
        openInWeb,
        addToFavorites,
        removeFromFavorites,
        moveTo: ({ document: item }) => whileMoving(item),
        rename: ({ document: item }) => whileOpen(setRenaming, item),
        download,
        delete: ({ document: item }) => whileOpen(setDeleting, item),
      },
      libraries: {
        refresh: () => {
          console.warn(`${PREFIX}refreshLibrary:not-implemented`);
          return Promise.resolve();
        },
        upload,
        createFolder,
      },
    };
  }, [graph, acquireToken, addNotification, addFavoriteItem, removeFavoriteItem, questions]);

  const dialogs = useMemo<ActionDialogState>(
    () => ({ moving, renaming, deleting }),
    [moving, renaming, deleting],
  );

  return (
    <ActionsContext value={actions ?? table}>
      <ActionDialogsContext value={dialogs}>
        <QuestionsProvider queue={questions}>{children}</QuestionsProvider>
      </ActionDialogsContext>
    </ActionsContext>
  );
}

function focusConflictDialog(): void {
  const element = document.getElementById(UPLOAD_CONFLICT_DIALOG_ID);
  if (element === null) return;
  element.scrollIntoView({ block: "center" });
  element.querySelector<HTMLButtonElement>("button")?.focus();
}
