// Loading a folder's entries into the folder state: of the loads of one folder only the newest
// applies, and only while that folder is shown.
import { useCallback, useRef, type Dispatch } from "react";
import { isNotFound } from "../../../lib/errors";
import type { GraphClient } from "../../../lib/graph";
import { asRecord, text } from "../../../lib/json";
import { logFailure } from "../../../services/log";
import { ROOT_ID } from "./history";
import type { FolderAction, FolderItem, LoadedFolder } from "./state";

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

/**
 * Loads of one folder: only the newest applies. Loads of different folders do not drop each
 * other: the state applies a load's steps only while its folder is the one shown, so a refresh
 * of a folder the user has left never replaces the listing of the one shown.
 */
export function useFolderLoading(
  graph: FolderGraph,
  driveId: string,
  dispatch: Dispatch<FolderAction>,
): FolderLoading {
  const loadRequest = useRef(0);
  /** The newest load still running of each library and folder. */
  const newest = useRef(new Map<string, number>());

  const loadFolder = useCallback(
    async (id: string) => {
      const key = `${driveId}:${id}`;
      loadRequest.current += 1;
      const request = loadRequest.current;
      newest.current.set(key, request);
      const current = () => newest.current.get(key) === request;
      let shown: LoadedFolder = { driveId, folderId: id };
      dispatch({ type: "loadStarted", ...shown });
      try {
        const item =
          id === ROOT_ID
            ? Promise.resolve(null)
            : graph.getItem(driveId, id).then(toFolderItem, () => null);
        const [listed, folderItem] = await Promise.all([graph.listDriveItems(driveId, id), item]);
        if (current()) dispatch({ type: "loaded", ...shown, entries: listed, item: folderItem });
      } catch (error) {
        if (!current()) return;
        let failure = error;
        if (id !== ROOT_ID && isNotFound(error)) {
          // The folder is gone: show the library root instead, without a message.
          try {
            const rootEntries = await graph.listDriveItems(driveId, ROOT_ID);
            if (current()) dispatch({ type: "fellBackToRoot", ...shown, entries: rootEntries });
            shown = { driveId, folderId: ROOT_ID };
            return;
          } catch (rootError) {
            failure = rootError;
          }
        }
        if (!current()) return;
        logFailure("Falha ao carregar os itens da pasta", failure);
        dispatch({ type: "loadFailed", ...shown, message: LOAD_FAILED });
      } finally {
        if (current()) {
          newest.current.delete(key);
          dispatch({ type: "loadEnded", ...shown });
        }
      }
    },
    [graph, driveId, dispatch],
  );

  const dropPendingLoads = useCallback(() => {
    newest.current.clear();
  }, []);

  const isLoading = useCallback((id: string) => newest.current.has(`${driveId}:${id}`), [driveId]);

  return { loadFolder, dropPendingLoads, isLoading };
}
