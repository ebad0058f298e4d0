// Loading a folder's entries into the folder state. Only the newest load applies: a load
// started later drops the results of every one still running.
import { useCallback, useRef, type Dispatch } from "react";
import type { GraphClient } from "../../lib/graph";
import { isNotFound } from "../../lib/errors";
import { asRecord, text } from "../../lib/json";
import { logFailure } from "../../services/log";
import { ROOT_ID } from "./history";
import type { FolderAction, FolderItem } from "./state";

export const LOAD_FAILED = "Não foi possível carregar os itens desta pasta.";

type FolderGraph = Pick<GraphClient, "getItem" | "listDriveItems">;

function toFolderItem(value: unknown): FolderItem | null {
  const item = asRecord(value);
  const id = text(item.id);
  if (id === undefined || id === "") return null;
  const folderItem: FolderItem = { id, name: text(item.name) ?? "" };
  const webUrl = text(item.webUrl);
  if (webUrl !== undefined) folderItem.webUrl = webUrl;
  if (item.parentReference !== undefined) folderItem.parentReference = item.parentReference;
  return folderItem;
}

export interface FolderLoading {
  loadFolder: (id: string) => Promise<void>;
  /** Drops the results of every load still running. */
  dropPendingLoads: () => void;
  /** A load of this folder of this library is the newest one and still running. */
  isLoading: (id: string) => boolean;
}

export function useFolderLoading(
  graph: FolderGraph,
  driveId: string,
  dispatch: Dispatch<FolderAction>,
): FolderLoading {
  const loadRequest = useRef(0);
  /** The library and folder of the newest load still running. */
  const loading = useRef<string | null>(null);

  const loadFolder = useCallback(
    async (id: string) => {
      loadRequest.current += 1;
      const request = loadRequest.current;
      const current = () => request === loadRequest.current;
      loading.current = `${driveId}:${id}`;
      dispatch({ type: "loadStarted" });
      try {
        const item =
          id === ROOT_ID
            ? Promise.resolve(null)
            : graph.getItem(driveId, id).then(toFolderItem, () => null);
        const [listed, folderItem] = await Promise.all([graph.listDriveItems(driveId, id), item]);
        if (current())
          dispatch({ type: "loaded", folderId: id, entries: listed, item: folderItem });
      } catch (error) {
        if (!current()) return;
        let failure = error;
        if (id !== ROOT_ID && isNotFound(error)) {
          // The folder is gone: show the library root instead, without a message.
          try {
            const rootEntries = await graph.listDriveItems(driveId, ROOT_ID);
            if (current()) dispatch({ type: "fellBackToRoot", entries: rootEntries });
            return;
          } catch (rootError) {
            failure = rootError;
          }
        }
        if (!current()) return;
        logFailure("Falha ao carregar os itens da pasta", failure);
        dispatch({ type: "loadFailed", message: LOAD_FAILED });
      } finally {
        if (current()) {
          loading.current = null;
          dispatch({ type: "loadEnded" });
        }
      }
    },
    [graph, driveId, dispatch],
  );

  const dropPendingLoads = useCallback(() => {
    loadRequest.current += 1;
    loading.current = null;
  }, []);

  const isLoading = useCallback((id: string) => loading.current === `${driveId}:${id}`, [driveId]);

  return { loadFolder, dropPendingLoads, isLoading };
}
