// Where the browser is: the folder, its trail and the history (one reducer), the folder the
// root view asks for, the moves the user makes (into a folder, along the trail, back and
// forward) and the scroll position history brings back. The browser's own moves are written
// to the navigation state.
import { useCallback, useEffect, useEffectEvent, useLayoutEffect, useReducer, useRef } from "react";
import type { NavigationState } from "../../../lib/favorites";
import type { DriveSummary, LibraryEntry } from "../../../lib/graph";
import { useLatest } from "../../../hooks/useLatest";
import { useFavorites } from "../../../services/favorites";
import { useGraphClient } from "../../../services/graph";
import { logFailure } from "../../../services/log";
import { currentFolderName, ROOT_ID, rootTrail, trailUpTo, type BreadcrumbItem } from "./history";
import { folderReducer, initialFolderState } from "./state";
import { resolveTrail } from "./trail";
import { useFolderLoading } from "./useFolderLoading";

export interface FolderRef {
  id: string;
  name: string;
}

export interface ListScroll {
  top: () => number;
  to: (top: number) => void;
}

export interface FolderNavigationOptions {
  library: DriveSummary;
  /** Raised to send the browser back to the library root. */
  navigationKey: number;
  initialFolder: FolderRef | null;
  /** The list area's scroll position, which a move keeps and history brings back. */
  scroll: ListScroll;
  onNavigateToFolder: (entry: LibraryEntry) => Promise<void>;
  onFolderChange: () => void;
  /** The browser moved to another folder: what was selected in the one before goes. */
  onMoved: () => void;
  /** Another library is shown: nothing of the one before may stay selected or open. */
  onLibraryChanged: () => void;
}

/** The requested folder counts only when the saved navigation state is in this library. */
export function navigationTarget(
  initialFolder: FolderRef | null,
  navigationState: NavigationState | null,
  libraryId: string,
): string {
  const requested = initialFolder?.id;
  if (requested === undefined || requested === ROOT_ID) return ROOT_ID;
  return navigationState?.currentDriveId === libraryId ? requested : ROOT_ID;
}

export function useFolderNavigation({
  library,
  navigationKey,
  initialFolder,
  scroll,
  onNavigateToFolder,
  onFolderChange,
  onMoved,
  onLibraryChanged,
}: FolderNavigationOptions) {
  const graph = useGraphClient();
  const { navigationState, updateNavigationState } = useFavorites();
  const driveId = library.id;
  const target = navigationTarget(initialFolder, navigationState, driveId);
  const [state, dispatch] = useReducer(folderReducer, null, () =>
    initialFolderState(driveId, target, library.name),
  );
  const { folderId, trail, history } = state;
  const { loadFolder, dropPendingLoads, isLoading } = useFolderLoading(graph, driveId, dispatch);
  const trailRequest = useRef(0);

  // A refresh lists the folder shown when it runs, whoever asks and however late: an operation
  // that ends after the user moved on never lists the folder it started in.
  const shown = useRef({ folderId, loadFolder });
  useLatest(shown, { folderId, loadFolder });
  const reloadFolder = useCallback(() => shown.current.loadFolder(shown.current.folderId), []);

  useEffect(() => {
    dispatch({ type: "libraryRenamed", name: library.name });
  }, [library.name]);

  const shownLibrary = useRef(driveId);
  const requestFolder = useEffectEvent((id: string) => {
    let known = trail;
    if (shownLibrary.current !== driveId) {
      shownLibrary.current = driveId;
      known = rootTrail(library.name);
      dispatch({ type: "libraryChanged", driveId, libraryName: library.name });
      onLibraryChanged();
    }
    dispatch({ type: "request", folderId: id });
    // A folder just opened from the listing is requested again by the root view: its load is running.
    if (!isLoading(id)) void loadFolder(id);
    if (trailUpTo(known, id) !== null) return;
    trailRequest.current += 1;
    const request = trailRequest.current;
    const name = initialFolder?.id === id ? initialFolder.name : undefined;
    void resolveTrail(graph, driveId, { id, name }, library.name).then((resolved) => {
      if (request === trailRequest.current) {
        dispatch({ type: "trailResolved", folderId: id, trail: resolved });
      }
    });
  });
  const requestedId = initialFolder?.id;
  const requestedName = initialFolder?.name;
  useEffect(() => {
    requestFolder(target);
  }, [driveId, library.name, navigationKey, requestedId, requestedName, target]);

  // Only the browser's own moves are written: a navigation state changed by the
  // root view (a folder of another site about to open) is not written back.
  // Until its trail is resolved, a requested folder goes by the name it was requested with.
  const givenName = initialFolder?.id === folderId ? initialFolder.name : undefined;
  const folderName = currentFolderName(
    trail,
    folderId,
    state.folderItem?.name ?? givenName,
    library.name,
  );
  const recordNavigation = useEffectEvent(() => {
    if (
      navigationState?.currentDriveId === driveId &&
      navigationState.currentFolderId === folderId &&
      navigationState.currentFolderName === folderName
    ) {
      return;
    }
    updateNavigationState({
      currentDriveId: driveId,
      currentFolderId: folderId,
      currentFolderName: folderName,
    });
  });
  useEffect(() => {
    recordNavigation();
  }, [driveId, folderId, folderName]);

  const scrollTop = scroll.top;
  const scrollTo = scroll.to;
  const restoreScroll = useEffectEvent((top: number) => {
    scroll.to(top);
  });
  useLayoutEffect(() => {
    if (state.restoreScrollTop === null) return;
    restoreScroll(state.restoreScrollTop);
    dispatch({ type: "scrollRestored" });
  }, [state.restoreScrollTop]);

  /** Shows a folder with the trail that leads to it; its entries are loaded by the caller. */
  const moveTo = (
    id: string,
    nextTrail: readonly BreadcrumbItem[],
    afterMove: () => void = onFolderChange,
  ) => {
    dispatch({ type: "moved", folderId: id, trail: nextTrail, scrollTop: scrollTop() });
    onMoved();
    scrollTo(0);
    afterMove();
  };

  const openFolder = (entry: LibraryEntry) => {
    if (entry.id === folderId) return;
    moveTo(entry.id, [...trail, { id: entry.id, name: entry.name }]);
    onNavigateToFolder(entry).catch((error: unknown) => {
      logFailure("Falha ao abrir a pasta", error);
    });
    void loadFolder(entry.id);
  };

  const jumpToCrumb = (index: number) => {
    const crumb = trail[index];
    if (crumb === undefined || index === trail.length - 1) return;
    moveTo(crumb.id, trail.slice(0, index + 1));
    void loadFolder(crumb.id);
  };

  const step = (delta: -1 | 1) => {
    const next = history.entries[history.index + delta];
    if (next === undefined) return;
    if (next.documents !== undefined) dropPendingLoads();
    dispatch({ type: "stepped", delta, scrollTop: scrollTop() });
    onMoved();
    if (next.documents === undefined) void loadFolder(next.folderId);
  };

  return {
    state,
    folderName,
    loadFolder,
    reloadFolder,
    moveTo,
    openFolder,
    jumpToCrumb,
    step,
    canGoBack: history.index > 0,
    canGoForward: history.index < history.entries.length - 1,
  };
}

export type FolderNavigation = ReturnType<typeof useFolderNavigation>;
