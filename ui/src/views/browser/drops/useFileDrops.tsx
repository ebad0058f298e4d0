// Files and folders dropped from the desktop onto the browser. Inside the host
// the window's native drop events carry local paths, uploaded one by one
// through the host with a progress panel (useUploadPanel); in a plain browser
// the HTML drop's files go through the web upload.
import { useEffect, useRef, type DragEvent, type ReactNode } from "react";
import { useLatest } from "../../../hooks/useLatest";
import { NATIVE_UPLOAD_CONFLICT_DIALOG_ID } from "../../../lib/dialogIds";
import { runDropBatch, type DropDeps } from "../../../lib/dropUpload/batch";
import { readDropPayload, type DropPoint, type RefusedPath } from "../../../lib/dropUpload/payload";
import { acceptDropSet, dropSetKey, keptDropPaths } from "../../../lib/dropUpload/repeats";
import type { DriveSummary } from "../../../lib/graph";
import { newId } from "../../../lib/ids";
import { useBrivantaActions } from "../../../services/actions";
import { useAuth } from "../../../services/auth";
import { currentWindowLabel, isInsideHost, onHostEvent } from "../../../services/desktop";
import { useGraphClient } from "../../../services/graph";
import { listLocalFolderTree, uploadLocalFile } from "../../../services/localFiles";
import { logFailure } from "../../../services/log";
import { useNotifications } from "../../../services/notifications";
import { useQuestions } from "../../../services/questions";
import { ROOT_ID } from "../navigation/history";
import { dropFolder, type ShownFolders } from "./dropTargets";
import type { DragOver } from "./useDragOver";
import { useUploadPanel } from "./useUploadPanel";

export interface FileDropOptions extends ShownFolders {
  drag: DragOver;
  library: DriveSummary;
  /** The browser's overlay state holds (menus, dialogs, the quick filter). */
  overlayNow: () => boolean;
  refreshAll: () => void;
}

export interface FileDrops {
  /** HTML drag and drop on the list area (files from outside, in a plain browser). */
  listAreaHandlers: {
    onDragEnter: (event: DragEvent) => void;
    onDragOver: (event: DragEvent) => void;
    onDragLeave: (event: DragEvent) => void;
    onDrop: (event: DragEvent) => void;
  };
  /**
   * Local paths pasted from a file manager: the same batch as a drop, into the folder shown
   * at the paste, however late the host reads its clipboard; the entries the host refused are
   * named in its summary.
   */
  uploadPastedPaths: (
    pasted: Promise<{ paths: readonly string[]; refused?: readonly RefusedPath[] }>,
  ) => void;
  /** Files copied in a file manager and pasted, as a plain browser gets them: the web upload. */
  uploadPastedFiles: (files: readonly File[]) => void;
  elements: ReactNode;
}

function insideViewport({ x, y }: DropPoint): boolean {
  return x >= 0 && y >= 0 && x <= window.innerWidth && y <= window.innerHeight;
}

function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer.types).includes("Files");
}

export function useFileDrops(options: FileDropOptions): FileDrops {
  const { acquireToken } = useAuth();
  const graph = useGraphClient();
  const actions = useBrivantaActions();
  const { addNotification } = useNotifications();
  // A batch's questions wait in the page's queue, behind those other operations asked first.
  const questions = useQuestions();
  const latest = useRef(options);
  useLatest(latest, options);
  const panel = useUploadPanel();
  const nativeActive = useRef(false);

  const batchDeps: DropDeps = {
    acquireToken,
    listLocalFolderTree,
    uploadFile: (args) => uploadLocalFile(args),
    getItem: (driveId, itemId) => graph.getItem(driveId, itemId),
    getFolderByPath: (driveId, path) => graph.getFolderByPath(driveId, path),
    ensureFolder: (driveId, parentId, name) => graph.ensureFolder(driveId, parentId, name),
    confirm: (text) => questions.confirm({ title: "Enviar pasta", text }),
    askConflict: (fileName, destinationName, message) =>
      questions.askConflict({
        dialogId: NATIVE_UPLOAD_CONFLICT_DIALOG_ID,
        fileName,
        destinationName,
        message,
      }),
    notify: addNotification,
    startPanel: panel.start,
    refreshAll: () => {
      latest.current.refreshAll();
    },
    newBatchId: newId,
  };
  const deps = useRef(batchDeps);
  useLatest(deps, batchDeps);

  /** Where a drop lands: the folder under the point, else the current folder; with its name and path. */
  const destinationAt = (point: DropPoint | null) => {
    const shown = latest.current;
    const found =
      point !== null && insideViewport(point)
        ? shown.drag.hitTestDropTarget(point.x, point.y)
        : null;
    return dropFolder(found, shown);
  };

  const lastDropPoint = useRef<DropPoint | null>(null);
  const recentDrops = useRef(new Map<string, number>());

  useEffect(() => {
    if (!isInsideHost()) return;
    const source = currentWindowLabel() ?? undefined;
    const on = { source };
    const unlisten = [
      onHostEvent(
        "brivanta://file-drop-hover",
        (event) => {
          const { drag, overlayNow } = latest.current;
          if (overlayNow()) {
            drag.clearDragState();
            return;
          }
          drag.startDrag("external");
          drag.noteNativeHover();
          const { position } = readDropPayload(event.payload);
          if (position === null || !insideViewport(position)) return;
          if (drag.pointerAt(position.x, position.y) !== null) lastDropPoint.current = position;
        },
        on,
      ),
      onHostEvent(
        "brivanta://file-drop-cancelled",
        () => {
          latest.current.drag.clearDragState();
          lastDropPoint.current = null;
        },
        on,
      ),
      onHostEvent(
        "brivanta://file-drop",
        (event) => {
          const { drag, overlayNow, library } = latest.current;
          if (overlayNow()) {
            drag.clearDragState();
            return;
          }
          const payload = readDropPayload(event.payload);
          const paths = keptDropPaths(payload.paths);
          const { refused } = payload;
          const named = [...paths, ...refused.map((entry) => entry.path)];
          if (
            named.length > 0 &&
            !acceptDropSet(recentDrops.current, dropSetKey(named), Date.now())
          ) {
            drag.clearDragState();
            return;
          }
          if (named.length === 0) {
            drag.clearDragState();
            return;
          }
          const point = payload.position ?? lastDropPoint.current;
          if (point !== null && insideViewport(point)) lastDropPoint.current = point;
          const destination = destinationAt(point);
          drag.clearDragState();
          void runDropBatch(deps.current, {
            paths,
            driveId: library.id,
            destinationId: destination.id,
            destinationName: destination.name,
            destinationPath: destination.path,
            refused,
          });
        },
        on,
      ),
    ];
    nativeActive.current = true;
    return () => {
      nativeActive.current = false;
      for (const stop of unlisten) stop();
    };
  }, []);

  const uploadPastedPaths: FileDrops["uploadPastedPaths"] = (pasted) => {
    const destination = destinationAt(null);
    const driveId = latest.current.library.id;
    void pasted.then(({ paths: found, refused = [] }) => {
      const paths = keptDropPaths(found);
      if (paths.length === 0 && refused.length === 0) return;
      void runDropBatch(deps.current, {
        paths,
        driveId,
        destinationId: destination.id,
        destinationName: destination.name,
        destinationPath: destination.path,
        refused,
      });
    });
  };

  const uploadPastedFiles: FileDrops["uploadPastedFiles"] = (files) => {
    const { library, folderId, folderName, refreshAll } = latest.current;
    void actions.libraries
      .upload({
        library,
        files,
        targetFolderId: folderId,
        targetFolderName: folderName || "pasta atual",
      })
      .then(refreshAll, (failure: unknown) => {
        logFailure("Falha ao enviar os arquivos colados", failure);
      });
  };

  const listAreaHandlers = {
    onDragEnter: (event: DragEvent) => {
      const { drag } = latest.current;
      if (!carriesFiles(event) || drag.latest().source === "internal") return;
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
      drag.startDrag("external");
      drag.pointerAt(event.clientX, event.clientY);
    },
    onDragOver: (event: DragEvent) => {
      const { drag } = latest.current;
      if (!carriesFiles(event) || drag.latest().source === "internal") return;
      event.preventDefault();
      // Files from outside are copied in: the cursor says so.
      event.dataTransfer.dropEffect = "copy";
      drag.startDrag("external");
      drag.pointerAt(event.clientX, event.clientY);
    },
    onDragLeave: (event: DragEvent) => {
      // Only when the pointer leaves the list area itself, not one of its children.
      const next = event.relatedTarget;
      if (next instanceof Node && event.currentTarget.contains(next)) return;
      if (latest.current.drag.latest().source === "external") latest.current.drag.clearDragState();
    },
    onDrop: (event: DragEvent) => {
      const { drag, library, folderId, shownEntries, refreshAll } = latest.current;
      if (!carriesFiles(event)) return;
      event.preventDefault();
      const target = drag.hitTestDropTarget(event.clientX, event.clientY);
      drag.clearDragState();
      // Inside the host the native drop brings the same files.
      if (nativeActive.current) return;
      const files = Array.from(event.dataTransfer.files);
      if (files.length === 0) return;
      const targetId = target ?? folderId;
      const targetName =
        target === null
          ? latest.current.folderName
          : (shownEntries.find((entry) => entry.id === target)?.name ?? "");
      actions.libraries
        .upload({
          library,
          files,
          targetFolderId: targetId === ROOT_ID ? undefined : targetId,
          targetFolderName: targetName === "" ? "pasta selecionada" : targetName,
        })
        .then(refreshAll, (error: unknown) => {
          logFailure("Falha no upload dos arquivos soltos", error);
        });
    },
  };

  return {
    listAreaHandlers,
    uploadPastedPaths,
    uploadPastedFiles,
    elements: panel.elements,
  };
}
