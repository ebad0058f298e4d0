// Going to a folder by its path below the library root: a search result's folder ("Ir para a
// pasta") and a folder found by a Graph search. Only the newest request applies, and only while
// the library and folder it was asked from are still shown.
import { useRef } from "react";
import { useLatest } from "../../../hooks/useLatest";
import { pathBelowRoot, type DriveSummary, type LibraryEntry } from "../../../lib/graph";
import { asRecord } from "../../../lib/json";
import { useGraphClient } from "../../../services/graph";
import { logFailure } from "../../../services/log";
import { useNotifications } from "../../../services/notifications";
import { ROOT_ID, type BreadcrumbItem } from "../navigation/history";
import { trailOfPath } from "../navigation/trail";
import type { FolderNavigation } from "../navigation/useFolderNavigation";
import { folderResultPath } from "./search";

export const NOT_OPENED = "Não foi possível abrir";
const FOLDER_NOT_FOUND = "Não deu para localizar essa pasta. Navegue até ela pela trilha.";
const FOLDER_PATH_UNKNOWN = "Não deu para confirmar em que caminho esta pasta está.";

export function useFolderPaths(
  library: DriveSummary,
  navigation: FolderNavigation,
  onLeaveSearch: () => void,
) {
  const graph = useGraphClient();
  const { addNotification } = useNotifications();
  const driveId = library.id;
  const { state, moveTo, loadFolder } = navigation;
  const pathRequest = useRef(0);
  const shown = useRef({ driveId, folderId: state.folderId });
  useLatest(shown, { driveId, folderId: state.folderId });

  /** A new request: true while it is the newest and the browser is still where it was asked. */
  const ask = () => {
    pathRequest.current += 1;
    const request = pathRequest.current;
    const from = shown.current;
    return () =>
      request === pathRequest.current &&
      shown.current.driveId === from.driveId &&
      shown.current.folderId === from.folderId;
  };

  /**
   * Goes to a folder given by its id and raw path below the root; no path is the root.
   * Only the current request applies; a segment that cannot be found changes nothing.
   */
  const goToFolderPath = async (
    id: string,
    rawPath: string | undefined,
    current: () => boolean = ask(),
  ) => {
    const path = rawPath ?? "";
    if (path.split("/").every((segment) => segment === "")) {
      if (state.folderId !== ROOT_ID) {
        moveTo(ROOT_ID, state.trail.slice(0, 1), onLeaveSearch);
        void loadFolder(ROOT_ID);
      } else {
        onLeaveSearch();
      }
      return;
    }
    let nextTrail: BreadcrumbItem[] | null = null;
    try {
      const folder =
        id === ROOT_ID || id === "" ? await graph.getFolderByPath(driveId, `/${path}`) : { id };
      if (folder.id !== "")
        nextTrail = await trailOfPath(graph, driveId, folder.id, path, library.name);
    } catch (error) {
      logFailure("Falha ao localizar a pasta pelo caminho", error);
    }
    if (!current()) return;
    if (nextTrail === null) {
      addNotification(NOT_OPENED, FOLDER_NOT_FOUND, "error");
      return;
    }
    const target = nextTrail.at(-1)?.id ?? ROOT_ID;
    moveTo(target, nextTrail, onLeaveSearch);
    void loadFolder(target);
  };

  /** "Ir para a pasta": the folder a search result is in. */
  const goToEntryFolder = (entry: LibraryEntry) => {
    const parent = entry.parentIsRoot === true ? ROOT_ID : (entry.parentId ?? ROOT_ID);
    void goToFolderPath(parent, entry.parentIsRoot === true ? undefined : entry.parentPathRaw);
  };

  /** A folder found by a Graph search opens through its path below the root. */
  const openFolderResult = async (entry: LibraryEntry) => {
    const current = ask();
    let path = folderResultPath(entry);
    if (path === null && entry.driveId !== "") {
      try {
        const item = asRecord(await graph.getItem(entry.driveId, entry.id));
        const above = pathBelowRoot(asRecord(item.parentReference).path);
        path = above === undefined ? entry.name : `${above}/${entry.name}`;
      } catch (error) {
        logFailure("Falha ao obter o caminho da pasta", error);
      }
    }
    if (!current()) return;
    if (path === null) {
      addNotification(NOT_OPENED, FOLDER_PATH_UNKNOWN, "error");
      return;
    }
    await goToFolderPath(entry.id, path, current);
  };

  return { goToEntryFolder, openFolderResult };
}
