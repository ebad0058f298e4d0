// The library browser's ways out to the desktop: the drag-out of files (the host downloads them
// into its drag cache while the button is held, then starts the desktop's drag), the export of
// files for another site's upload (a path on the clipboard) and the zip into the folder shown.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { ExternalUploadMode } from "../../../host";
import type { DriveSummary, LibraryEntry } from "../../../lib/graph";
import { makeUniqueName } from "../../../lib/items";
import { asRecord, text } from "../../../lib/json";
import {
  countDragOutAttempt,
  defaultZipName,
  DRAG_OUT_WAIT_MS,
  DragOutGenerations,
  hostErrorText,
  itemRecord,
  nameTaken,
  NO_HINT,
  preparingWhat,
  readExportResult,
  splitFiles,
  zipFileName,
} from "../../../lib/transfers";
import { useAuth } from "../../../services/auth";
import { writeClipboardText } from "../../../services/clipboard";
import { isInsideHost } from "../../../services/desktop";
import { useGraphClient } from "../../../services/graph";
import { logFailure } from "../../../services/log";
import { useNotifications } from "../../../services/notifications";
import {
  prepareDragCacheFile,
  prepareExternalUpload,
  startNativeDrag,
  zipAndUploadToSharePoint,
} from "../../../services/transfers";

const DRAG_FAILED = "Falha ao iniciar o drag nativo.";
const UNAVAILABLE = "Ação indisponível";
const ONLY_IN_APP = "Disponível apenas no app";

export interface TransfersInput {
  library: DriveSummary;
  folderId: string;
  selection: readonly LibraryEntry[];
  refreshAll: () => void;
}

interface ZipState {
  open: boolean;
  initialName: string;
  checking: boolean;
  /** The final name the folder already holds, and the names it holds. */
  taken: { name: string; names: readonly string[] } | null;
}

const ZIP_CLOSED: ZipState = { open: false, initialName: "", checking: false, taken: null };

const wait = (ms: number) =>
  new Promise<void>((resolve) => {
    setTimeout(resolve, ms);
  });

export function useTransfers({ library, folderId, selection, refreshAll }: TransfersInput) {
  const { acquireToken } = useAuth();
  const graph = useGraphClient();
  const { addNotification } = useNotifications();
  const libraryId = library.id;
  const info = (title: string, description: string) => {
    addNotification(title, description, "info");
  };

  // ---- drag-out -------------------------------------------------------------
  const prepared = useRef(new Map<string, string>());
  const running = useRef(new Map<string, Promise<string>>());
  const generations = useRef(new DragOutGenerations());
  const stopWatching = useRef<(() => void) | null>(null);
  const [preparingIds, setPreparingIds] = useState<ReadonlySet<string>>(new Set());
  const [preparedIds, setPreparedIds] = useState<ReadonlySet<string>>(new Set());
  useEffect(() => () => stopWatching.current?.(), []);

  const mark = (id: string, on: boolean) => {
    setPreparingIds((ids) => {
      const next = new Set(ids);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  };

  const watchRelease = () => {
    stopWatching.current?.();
    const released = () => {
      generations.current.release();
    };
    window.addEventListener("pointerup", released, true);
    window.addEventListener("pointercancel", released, true);
    stopWatching.current = () => {
      window.removeEventListener("pointerup", released, true);
      window.removeEventListener("pointercancel", released, true);
      stopWatching.current = null;
    };
  };

  const localCopy = (entry: LibraryEntry, token: Promise<string>): Promise<string> => {
    const known = prepared.current.get(entry.id);
    if (known !== undefined) return Promise.resolve(known);
    const pending = running.current.get(entry.id);
    if (pending !== undefined) return pending;
    const started = token
      .then((t) => prepareDragCacheFile(t, itemRecord(entry, libraryId)))
      .then((reply) => {
        const path = text(asRecord(reply).path);
        if (path === undefined) throw new Error("O app não retornou o caminho do arquivo local.");
        prepared.current.set(entry.id, path);
        setPreparedIds((ids) => new Set(ids).add(entry.id));
        return path;
      })
      .finally(() => {
        running.current.delete(entry.id);
      });
    running.current.set(entry.id, started);
    return started;
  };

  /** A press on a file's drag handle, on a file with Alt held, or on the selection bar's button. */
  const startDragOut = async (entry: LibraryEntry, event: ReactPointerEvent | PointerEvent) => {
    event.preventDefault();
    event.stopPropagation();
    if (splitFiles([entry]).files.length === 0) {
      info(UNAVAILABLE, "Somente arquivos podem ser arrastados para fora.");
      return;
    }
    if (!isInsideHost()) {
      info(ONLY_IN_APP, "Abra no aplicativo desktop para usar o drag nativo.");
      return;
    }
    const generation = generations.current.begin();
    watchRelease();
    const chosen = selection.some((e) => e.id === entry.id) ? selection : [entry];
    const { files, folders } = splitFiles(chosen);
    if (files.length === 0) {
      stopWatching.current?.();
      info(UNAVAILABLE, "Somente arquivos podem ser arrastados para fora.");
      return;
    }
    if (folders > 0) {
      info("Pastas ignoradas", `${String(folders)} pasta(s) não podem ser arrastadas para fora.`);
    }
    const live = () => generations.current.live(generation);
    const missing = files.some((file) => !prepared.current.has(file.id));
    if (missing) {
      await wait(DRAG_OUT_WAIT_MS);
      if (!live()) {
        stopWatchingIfNewest(generation);
        return;
      }
      mark(entry.id, true);
      info(
        "Preparando para arrastar...",
        `Segure para concluir. Baixando ${preparingWhat(files)}...`,
      );
    }
    try {
      const token = missing ? acquireToken() : Promise.resolve("");
      const paths = await Promise.all(files.map((file) => localCopy(file, token)));
      mark(entry.id, false);
      if (!live()) {
        stopWatchingIfNewest(generation);
        return;
      }
      stopWatching.current?.();
      startNativeDrag(paths).catch((error: unknown) => {
        addNotification("Erro", hostErrorText(error, DRAG_FAILED), "error");
      });
    } catch (error) {
      mark(entry.id, false);
      stopWatchingIfNewest(generation);
      addNotification("Erro", hostErrorText(error, DRAG_FAILED), "error");
    }
  };

  /** Only the newest press owns the release watch. */
  function stopWatchingIfNewest(generation: number): boolean {
    if (!generations.current.isNewest(generation)) return false;
    stopWatching.current?.();
    return true;
  }

  // ---- the hint for ordinary drags released outside any folder -------------
  const hint = useRef(NO_HINT);
  const [hintShown, setHintShown] = useState(false);
  const dragOutAttempt = () => {
    const counted = countDragOutAttempt(hint.current, Date.now());
    hint.current = counted.state;
    if (counted.show) setHintShown(true);
  };

  // ---- external upload --------------------------------------------------------
  const exportFiles = async (entries: readonly LibraryEntry[], mode: ExternalUploadMode) => {
    const { files, folders } = splitFiles(entries);
    if (files.length === 0) {
      info(UNAVAILABLE, "Somente arquivos podem ser preparados para upload externo.");
      return;
    }
    if (!isInsideHost()) {
      info(ONLY_IN_APP, "Abra no aplicativo desktop para preparar o upload externo.");
      return;
    }
    if (folders > 0)
      info("Pastas ignoradas", `${String(folders)} pasta(s) não podem ser exportadas.`);
    try {
      const token = await acquireToken();
      const reply = await prepareExternalUpload(
        token,
        mode,
        files.map((file) => itemRecord(file, libraryId)),
      );
      const outcome = readExportResult(reply);
      if (outcome.copiedPath !== undefined && !(await writeClipboardText(outcome.copiedPath))) {
        addNotification(
          "Aviso",
          "O arquivo foi exportado, mas não foi possível copiar o caminho automaticamente.",
          "warning",
        );
      }
      if (outcome.usedZip) {
        addNotification(
          "ZIP pronto para upload",
          "No site, clique em “Selecionar arquivo”, cole o caminho e pressione Enter.",
          "success",
        );
      } else if (outcome.copiedOnlyLastPath) {
        addNotification(
          "Caminho copiado",
          "Cole em “Selecionar arquivo”. (Somente o último caminho foi copiado — para vários, recomendo ZIP.)",
          "warning",
        );
      } else {
        addNotification(
          "Caminho copiado",
          "No site, clique em “Selecionar arquivo”, cole e pressione Enter.",
          "success",
        );
      }
    } catch (error) {
      addNotification("Erro", hostErrorText(error, "Falha ao preparar o upload externo."), "error");
    }
  };

  // ---- zip into the folder shown ------------------------------------------------
  const [zip, setZip] = useState<ZipState>(ZIP_CLOSED);
  // Each "Compactar" is one attempt: opening or closing the dialog ends the one running, whose
  // name check then neither zips nor changes the dialog.
  const zipAttempt = useRef(0);
  const endZipAttempt = () => {
    zipAttempt.current += 1;
    return zipAttempt.current;
  };
  const openZip = () => {
    endZipAttempt();
    setZip({ ...ZIP_CLOSED, open: true, initialName: defaultZipName(new Date()) });
  };
  const closeZip = () => {
    endZipAttempt();
    setZip(ZIP_CLOSED);
  };

  const runZip = async (files: readonly LibraryEntry[], zipName: string) => {
    setZip(ZIP_CLOSED);
    info("Compactando...", `Preparando ${String(files.length)} arquivo(s).`);
    try {
      const token = await acquireToken();
      const result = await zipAndUploadToSharePoint({
        token,
        items: files.map((file) => itemRecord(file, libraryId)),
        driveId: libraryId,
        parentId: folderId,
        zipName,
      });
      const name = text(asRecord(result).zip_name) ?? zipFileName(zipName);
      addNotification("ZIP criado", `"${name}" salvo na pasta atual.`, "success");
      refreshAll();
    } catch (error) {
      addNotification("Erro", hostErrorText(error, "Falha ao criar o ZIP."), "error");
    }
  };

  const zipFiles = () => {
    const { files } = splitFiles(selection);
    if (files.length === 0) {
      info(UNAVAILABLE, "Selecione ao menos um arquivo para compactar.");
      return null;
    }
    if (!isInsideHost()) {
      info(ONLY_IN_APP, "Abra no aplicativo desktop para usar esta função.");
      return null;
    }
    return files;
  };

  /** "Compactar": the folder's names are read first, so that no file is replaced unasked. */
  const submitZip = async (typed: string) => {
    const files = zipFiles();
    if (files === null) {
      setZip(ZIP_CLOSED);
      return;
    }
    const finalName = zipFileName(typed);
    const attempt = endZipAttempt();
    const current = () => attempt === zipAttempt.current;
    setZip((z) => ({ ...z, checking: true }));
    let names: string[];
    try {
      names = (await graph.listDriveItems(libraryId, folderId)).map((entry) => entry.name);
    } catch (error) {
      logFailure("Falha ao ler os nomes da pasta antes do ZIP", error);
      if (!current()) return;
      setZip(ZIP_CLOSED);
      addNotification("Erro", "Falha ao criar o ZIP.", "error");
      return;
    }
    if (!current()) return;
    if (nameTaken(finalName, names)) {
      setZip((z) => ({ ...z, checking: false, taken: { name: finalName, names } }));
      return;
    }
    await runZip(files, typed);
  };

  /** "Manter ambos": the first free "name (n).zip" of the folder. */
  const keepBothZip = () => {
    const taken = zip.taken;
    const files = zipFiles();
    if (taken === null || files === null) {
      setZip(ZIP_CLOSED);
      return;
    }
    const names = new Set(taken.names);
    let free = makeUniqueName(taken.name, names);
    while (nameTaken(free, taken.names) && names.size < taken.names.length + 1_000) {
      names.add(free);
      free = makeUniqueName(taken.name, names);
    }
    void runZip(files, free);
  };

  return {
    preparingIds,
    preparedIds,
    startDragOut,
    dragOutAttempt,
    hint: {
      shown: hintShown,
      close: () => {
        setHintShown(false);
      },
    },
    exportFiles,
    zip: {
      ...zip,
      openDialog: openZip,
      close: closeZip,
      submit: (name: string) => {
        void submitZip(name);
      },
      keepBoth: keepBothZip,
    },
  };
}

export type Transfers = ReturnType<typeof useTransfers>;
