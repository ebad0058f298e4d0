// The content area for one library: the current folder's entries as a list
// or a grid, the breadcrumb trail with back and forward, sorting and the view
// mode remembered per folder, the loading, empty and error states, and what
// the user does with the entries: selecting, opening, menus and the selection bar.
import {
  useCallback,
  useEffect,
  type MouseEvent,
  type PointerEvent,
  type DragEvent,
  useDeferredValue,
  useEffectEvent,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
} from "react";
import { EntryMenu } from "../../components/EntryMenu";
import { Button } from "../../components/ui/button";
import { DeleteDialog, MoveToDialog } from "../../dialogs/items";
import type { NavigationState } from "../../lib/favorites";
import { pathBelowRoot, type DriveSummary, type LibraryEntry } from "../../lib/graph";
import { asRecord, text } from "../../lib/json";
import { SETTING_KEYS, type ViewMode } from "../../lib/settings";
import {
  allSelected,
  emptySelection,
  relisted,
  selectionClick,
  toggleAllVisible,
  withoutIds,
  type Selection,
} from "../../lib/selection";
import { readKey } from "../../lib/storage";
import { useBrivantaActions, type BrivantaActionTable } from "../../services/actions";
import { cursorPositionInWindow, isInsideHost } from "../../services/desktop";
import { useFavorites } from "../../services/favorites";
import { copiedFiles } from "../../services/pastedFiles";
import { useGraphClient } from "../../services/graph";
import { logFailure } from "../../services/log";
import { useNotifications } from "../../services/notifications";
import { DocumentPreview } from "../preview";
import { SelectionBar } from "../selection";
import { useSharing } from "../share";
import { VersionHistoryDialog } from "../versions";
import { isFolderEntry, makeUniqueName } from "../../lib/items";
import { isImageEntry } from "../../lib/preview";
import { nextSort, type SortKey } from "./entries";
import { entryMenu, type MenuAction, type MenuPlace } from "./entryMenus";
import { dropOverlayText, dropPillText } from "./dropTargets";
import {
  EntryGrid,
  EntryList,
  NO_DROP_MARKS,
  type DropMarks,
  type EntryHandlers,
} from "./EntryViews";
import { folderViewOf, storeFolderView, type FolderView } from "./folderViews";
import { currentFolderName, ROOT_ID, rootTrail, trailUpTo, type BreadcrumbItem } from "./history";
import { isNotFound } from "../../lib/errors";
import { HOVER_DELAY_MS } from "./hoverCard";
import { HoverCard } from "./HoverCard";
import { folderReducer, initialFolderState, type FolderItem } from "./state";
import { BrowserHeader, NavigationRow } from "./Toolbar";
import { useCreation } from "./useCreation";
import { useFileDrops } from "./useFileDrops";
import { useDragOver } from "./useDragOver";
import {
  CLOSED_QUICK_FILTER,
  folderResultPath,
  graphQuery,
  graphSearchStart,
  resultPathLine,
  visibleEntries,
  type QuickFilter,
} from "./search";
import { resolveTrail, trailOfPath } from "./trail";
import { useGraphSearch } from "./useGraphSearch";
import { isTextField, keyAction, type KeyAction } from "./keyMap";
import {
  answerConflict,
  cutOrCopy,
  pasteItems,
  type ItemClipboard,
  type Notify,
  type PasteConflict,
  type PastedMove,
} from "./paste";
import { PasteConflictDialog, type PasteChoice } from "./PasteConflictDialog";
import { QuickFilterBar } from "./QuickFilterBar";
import { DragOutHint } from "./DragOutHint";
import { useTransfers } from "./useTransfers";
import { useMoves } from "./useMoves";
import { usePointerDrag } from "./usePointerDrag";
import { droppedEntries, ENTRY_DRAG_TYPE, movingEntry, undoRecord } from "../../lib/moves";
import { ZipDialog } from "./ZipDialog";
import "./browser.css";

export interface FolderRef {
  id: string;
  name: string;
}

export interface LibraryBrowserProps {
  library: DriveSummary;
  onReloadLibraries: () => void;
  librariesLoading: boolean;
  libraryError: string | null;
  accountName: string;
  /** Raised to send the browser back to the library root. */
  navigationKey: number;
  initialFolder: FolderRef | null;
  searchQuery: string;
  filterType: string;
  searchScope: string;
  onNavigateToFolder: (entry: LibraryEntry) => Promise<void>;
  onSelectionCountChange: (count: number) => void;
  defaultViewMode: ViewMode;
  /** The settings or favourites panel is open over the browser. */
  overlayOpen: boolean;
  onFolderChange: () => void;
  onLeaveSearch: () => void;
}

const LOAD_FAILED = "Não foi possível carregar os itens desta pasta.";
const LOADING = "Carregando itens...";
const SEARCHING = "Buscando itens...";
const EMPTY_FOLDER = "Nenhum item encontrado nesta pasta.";
const EMPTY_SEARCH = "Nenhum item encontrado para esta busca.";
const NOT_OPENED = "Não foi possível abrir";
const FOLDER_NOT_FOUND = "Não deu para localizar essa pasta. Navegue até ela pela trilha.";
const FOLDER_PATH_UNKNOWN = "Não deu para confirmar em que caminho esta pasta está.";
/** After a copy is requested, the listing is read again these many ms later to pick it up. */
const COPY_REFRESH_DELAYS_MS = [1200, 3500];
const NO_SELECTION: Selection<LibraryEntry> = emptySelection();

type DocumentActionName = keyof BrivantaActionTable["documents"];

interface OpenMenu {
  entry: LibraryEntry;
  place: MenuPlace;
  x: number;
  y: number;
}

interface Preview {
  entry: LibraryEntry;
  /** The images of the listing, for an image. */
  gallery?: readonly LibraryEntry[];
}

interface Hover {
  entry: LibraryEntry;
  x: number;
  y: number;
}

/** A press on a button or a checkbox of an entry is theirs, not the entry's. */
function pressOnButton(event: PointerEvent): boolean {
  const target = event.target;
  return target instanceof Element && target.closest(".entry-button, .entry-check") !== null;
}

/** "app" (also when absent) or "web", read at each open. */
function opensOnTheWeb(): boolean {
  return readKey(window.localStorage, SETTING_KEYS.openPreference) === "web";
}

/** The requested folder counts only when the saved navigation state is in this library. */
function navigationTarget(
  initialFolder: FolderRef | null,
  navigationState: NavigationState | null,
  libraryId: string,
): string {
  const requested = initialFolder?.id;
  if (requested === undefined || requested === ROOT_ID) return ROOT_ID;
  return navigationState?.currentDriveId === libraryId ? requested : ROOT_ID;
}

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

function statusLine(
  error: string | null,
  busy: boolean,
  listed: number,
  searchResults: number | null,
  accountName: string,
): string {
  let line;
  if (error !== null && listed === 0) line = error;
  else if (busy && listed === 0) line = searchResults === null ? LOADING : SEARCHING;
  else if (searchResults !== null) line = `${searchResults} resultado(s)`;
  else line = `${listed} itens`;
  return accountName === "" ? line : `${line} • ${accountName}`;
}

export function LibraryBrowser({
  library,
  onReloadLibraries,
  librariesLoading,
  libraryError,
  accountName,
  navigationKey,
  initialFolder,
  searchQuery,
  filterType,
  searchScope,
  onNavigateToFolder,
  onSelectionCountChange,
  defaultViewMode,
  onFolderChange,
  onLeaveSearch,
  overlayOpen,
}: LibraryBrowserProps) {
  const graph = useGraphClient();
  const actions = useBrivantaActions();
  const { addNotification } = useNotifications();
  const { navigationState, updateNavigationState, isItemFavorite } = useFavorites();
  const driveId = library.id;
  const target = navigationTarget(initialFolder, navigationState, driveId);
  const [state, dispatch] = useReducer(folderReducer, null, () =>
    initialFolderState(target, library.name),
  );
  const { folderId, trail, entries, history } = state;
  const loadRequest = useRef(0);
  /** The library and folder of the newest load still running. */
  const loading = useRef<string | null>(null);
  const trailRequest = useRef(0);
  const body = useRef<HTMLDivElement>(null);
  const drag = useDragOver({
    listArea: body,
    pollCursor: isInsideHost() ? cursorPositionInWindow : null,
  });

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
    [graph, driveId],
  );

  /** Drops the results of every load still running. */
  const dropPendingLoads = () => {
    loadRequest.current += 1;
    loading.current = null;
  };

  useEffect(() => {
    dispatch({ type: "libraryRenamed", name: library.name });
  }, [library.name]);

  const [selection, setSelection] = useState(NO_SELECTION);
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [deleteTargets, setDeleteTargets] = useState<readonly LibraryEntry[] | null>(null);
  const [moveTargets, setMoveTargets] = useState<readonly LibraryEntry[] | null>(null);
  const [preview, setPreview] = useState<Preview | null>(null);
  const [versionsTarget, setVersionsTarget] = useState<LibraryEntry | null>(null);
  const sharing = useSharing(library);
  const [quick, setQuick] = useState<QuickFilter>(CLOSED_QUICK_FILTER);
  const quickInput = useRef<HTMLInputElement>(null);
  const [quickFocus, setQuickFocus] = useState(0);
  // The quick filter's text belongs to one folder; its kind and order stay.
  const quickFolder = `${driveId}:${folderId}`;
  const [quickShownFor, setQuickShownFor] = useState(quickFolder);
  if (quickShownFor !== quickFolder) {
    setQuickShownFor(quickFolder);
    if (quick.text !== "") setQuick({ ...quick, text: "" });
  }
  useEffect(() => {
    if (quickFocus > 0) quickInput.current?.focus();
  }, [quickFocus]);
  const openQuickFilter = () => {
    setQuick((q) => ({ ...q, open: true }));
    setQuickFocus((n) => n + 1);
  };
  const closeQuickFilter = () => {
    setQuick((q) => ({ ...q, open: false, text: "" }));
  };
  const [clipboard, setClipboard] = useState<ItemClipboard | null>(null);
  const [pasteConflict, setPasteConflict] = useState<PasteConflict | null>(null);
  const [searchRefresh, setSearchRefresh] = useState(0);
  const searchStart = graphSearchStart(searchQuery, filterType, searchScope, folderId);
  const graphSearch = useGraphSearch(
    graph.searchDriveItems,
    driveId,
    searchStart,
    graphQuery(searchQuery, filterType),
    searchRefresh,
    (failure) => {
      logFailure("Falha na busca de itens", failure);
    },
  );
  // The folder listed again updates the selection: a renamed entry shows its new name, and one
  // moved or deleted meanwhile leaves it (Graph search results are not the folder's entries).
  const [selectionListing, setSelectionListing] = useState(entries);
  if (selectionListing !== entries) {
    setSelectionListing(entries);
    setSelection((current) => relisted(current, entries, searchStart !== null));
  }
  useEffect(() => {
    onSelectionCountChange(selection.items.length);
  }, [selection, onSelectionCountChange]);

  const shownLibrary = useRef(driveId);
  const requestFolder = useEffectEvent((id: string) => {
    let known = trail;
    if (shownLibrary.current !== driveId) {
      shownLibrary.current = driveId;
      known = rootTrail(library.name);
      dispatch({ type: "libraryChanged", libraryName: library.name });
      // Bulk actions must never reach the entries of the library shown before.
      setSelection(NO_SELECTION);
      setMenu(null);
    }
    dispatch({ type: "request", folderId: id });
    // A folder just opened from the listing is requested again by the root view: its load is running.
    if (loading.current !== `${driveId}:${id}`) void loadFolder(id);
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

  // View mode and sort follow the folder; the stored default counts until the first folder applies.
  const viewKey = `${driveId}:${folderId}`;
  const [view, setView] = useState<FolderView & { key: string }>(() => {
    const storedDefault = readKey(window.localStorage, SETTING_KEYS.defaultViewMode);
    const fallback: ViewMode = storedDefault === "grid" ? "grid" : "list";
    return { key: viewKey, ...folderViewOf(window.localStorage, folderId, fallback) };
  });
  if (view.key !== viewKey) {
    setView({ key: viewKey, ...folderViewOf(window.localStorage, folderId, defaultViewMode) });
  }
  const changeViewMode = (viewMode: ViewMode) => {
    setView((v) => ({ ...v, viewMode }));
    storeFolderView(window.localStorage, folderId, { viewMode }, defaultViewMode);
  };
  const changeSort = (key: SortKey) => {
    const sort = nextSort(view.sort, key);
    setView((v) => ({ ...v, sort }));
    storeFolderView(
      window.localStorage,
      folderId,
      { sortKey: sort.key, sortDir: sort.dir },
      defaultViewMode,
    );
  };

  const scrollTop = () => body.current?.scrollTop ?? 0;
  const scrollTo = (top: number) => {
    if (body.current !== null) body.current.scrollTop = top;
  };
  const moveTo = (
    id: string,
    nextTrail: readonly BreadcrumbItem[],
    afterMove: () => void = onFolderChange,
  ) => {
    dispatch({ type: "moved", folderId: id, trail: nextTrail, scrollTop: scrollTop() });
    setSelection(NO_SELECTION);
    scrollTo(0);
    afterMove();
  };

  const runAction = (action: DocumentActionName, entry: LibraryEntry): Promise<void> =>
    actions.documents[action]({ library, document: entry }).catch((error: unknown) => {
      logFailure(`Ação de documento falhou (${action})`, error);
    });

  const openFolder = (entry: LibraryEntry) => {
    if (entry.id === folderId) return;
    moveTo(entry.id, [...trail, { id: entry.id, name: entry.name }]);
    onNavigateToFolder(entry).catch((error: unknown) => {
      logFailure("Falha ao abrir a pasta", error);
    });
    void loadFolder(entry.id);
  };

  /**
   * Goes to a folder given by its id and raw path below the root; no path is the root.
   * Only the newest request applies; a segment that cannot be found changes nothing.
   */
  const pathRequest = useRef(0);
  const goToFolderPath = async (id: string, rawPath: string | undefined) => {
    pathRequest.current += 1;
    const request = pathRequest.current;
    const path = rawPath ?? "";
    if (path.split("/").every((segment) => segment === "")) {
      if (folderId !== ROOT_ID) {
        moveTo(ROOT_ID, trail.slice(0, 1), onLeaveSearch);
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
    if (request !== pathRequest.current) return;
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
    if (path === null) {
      addNotification(NOT_OPENED, FOLDER_PATH_UNKNOWN, "error");
      return;
    }
    await goToFolderPath(entry.id, path);
  };

  /** A folder opens in the browser; a file the way the open preference says. */
  const openEntry = (entry: LibraryEntry) => {
    if (isFolderEntry(entry)) {
      if (graphSearch.active) void openFolderResult(entry);
      else openFolder(entry);
      return;
    }
    void runAction(opensOnTheWeb() ? "openInWeb" : "openInApp", entry);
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
    setSelection(NO_SELECTION);
    if (next.documents === undefined) void loadFolder(next.folderId);
  };

  useLayoutEffect(() => {
    if (state.restoreScrollTop === null) return;
    scrollTo(state.restoreScrollTop);
    dispatch({ type: "scrollRestored" });
  }, [state.restoreScrollTop]);

  const refreshAll = () => {
    void loadFolder(folderId);
    onReloadLibraries();
  };
  /** "Atualizar", "Recarregar" and "Tentar novamente" also run a shown Graph search again. */
  const refreshShown = () => {
    refreshAll();
    setSearchRefresh((n) => n + 1);
  };

  const transfers = useTransfers({ library, folderId, selection: selection.items, refreshAll });
  const moves = useMoves(driveId, refreshAll);

  const closeMenu = useCallback(() => {
    setMenu(null);
  }, []);
  const busy = librariesLoading || state.loading || graphSearch.searching;
  const selectedIds = useMemo(
    () => new Set(selection.items.map((item) => item.id)),
    [selection.items],
  );
  const error = graphSearch.active ? graphSearch.error : (state.error ?? libraryError);
  const shownEntries = graphSearch.active ? graphSearch.results : entries;
  const listed = shownEntries.length;
  // A keystroke first sends its search; the list follows the new text in a render of its own
  // right after, so that dropping the rows it no longer matches does not hold the request back.
  const listedQuery = useDeferredValue(searchQuery);
  const visible = useMemo(
    () =>
      visibleEntries(shownEntries, {
        filterType,
        searchQuery: listedQuery,
        quick,
        sort: view.sort,
      }),
    [shownEntries, filterType, listedQuery, quick, view.sort],
  );
  const showsResults = graphSearch.active || listedQuery.trim() !== "";
  const libraryName = library.name;
  const resultPath = useMemo(
    () => (showsResults ? (entry: LibraryEntry) => resultPathLine(entry, libraryName) : null),
    [showsResults, libraryName],
  );
  const visibleFiles = useMemo(() => visible.filter((entry) => !isFolderEntry(entry)), [visible]);

  /** A folder opens; an image shows with the listing's images; any other file alone. */
  const previewEntry = (entry: LibraryEntry) => {
    if (isFolderEntry(entry)) {
      openFolder(entry);
      return;
    }
    const images = isImageEntry(entry) ? visibleFiles.filter((e) => isImageEntry(e)) : undefined;
    setPreview(
      images === undefined ? { entry } : { entry, gallery: images.length > 0 ? images : [entry] },
    );
    setSelection(selectionClick(NO_SELECTION, entry, [entry], {}));
  };

  const creation = useCreation({
    library,
    folderId,
    folderName,
    entries,
    refreshAll,
    reloadFolder: () => void loadFolder(folderId),
    openDocument: (entry) => void runAction(opensOnTheWeb() ? "openInWeb" : "openInApp", entry),
  });

  // The hover card: started again on every pointer move over a file, shown when its timer ends.
  const overlay =
    quick.open ||
    pasteConflict !== null ||
    overlayOpen ||
    creation.open ||
    menu !== null ||
    deleteTargets !== null ||
    moveTargets !== null ||
    preview !== null ||
    versionsTarget !== null ||
    sharing.open ||
    moves.conflictOpen;
  const overlayNow = useRef(overlay);
  useEffect(() => {
    overlayNow.current = overlay;
  });
  const { clearDragState } = drag;
  useEffect(() => {
    if (overlay) clearDragState();
  }, [overlay, clearDragState]);
  const drops = useFileDrops({
    drag,
    library,
    folderId,
    folderName,
    trail,
    entries,
    overlayNow: () => overlayNow.current,
    refreshAll,
  });
  const pointer = useRef<Hover | null>(null);
  const hoverTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const [card, setCard] = useState<Hover | null>(null);
  const hideCard = () => {
    clearTimeout(hoverTimer.current);
    pointer.current = null;
    setCard(null);
  };
  // Entering the overlay state hides the card at once.
  const [overlayShown, setOverlayShown] = useState(overlay);
  if (overlayShown !== overlay) {
    setOverlayShown(overlay);
    if (overlay) setCard(null);
  }
  // Another folder hides the card too, and forgets the entry under the pointer: its row went
  // without a pointer-leave, so a timer still running would show a card for it.
  const [cardFolder, setCardFolder] = useState(viewKey);
  if (cardFolder !== viewKey) {
    setCardFolder(viewKey);
    setCard(null);
  }
  useEffect(() => {
    clearTimeout(hoverTimer.current);
    pointer.current = null;
  }, [viewKey]);
  useEffect(
    () => () => {
      clearTimeout(hoverTimer.current);
    },
    [],
  );
  const pointerOver = (entry: LibraryEntry, x: number, y: number) => {
    if (isFolderEntry(entry) || overlayNow.current) return;
    if (pointer.current?.entry.id !== entry.id) setCard(null);
    pointer.current = { entry, x, y };
    setCard((shown) => (shown?.entry.id === entry.id ? { entry, x, y } : shown));
    clearTimeout(hoverTimer.current);
    hoverTimer.current = setTimeout(() => {
      const over = pointer.current;
      if (over?.entry.id === entry.id && !overlayNow.current) setCard(over);
    }, HOVER_DELAY_MS);
  };
  const pointerLeave = (entry: LibraryEntry) => {
    if (pointer.current?.entry.id === entry.id) hideCard();
  };

  const menuAction = (action: MenuAction, entry: LibraryEntry) => {
    switch (action) {
      case "preview":
        previewEntry(entry);
        return;
      case "goToFolder":
        goToEntryFolder(entry);
        return;
      case "versions":
        setVersionsTarget(entry);
        return;
      case "copyLink":
        sharing.copyLink(entry);
        return;
      case "share":
        sharing.share(entry);
        return;
      case "openInApp":
        if (isFolderEntry(entry)) openFolder(entry);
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
        setDeleteTargets([entry]);
        return;
      case "upload":
        creation.openPicker({ id: entry.id, name: entry.name });
        return;
      case "externalUpload":
        void transfers.exportFiles([entry], "separate");
        return;
    }
  };

  /** The folder an entry is moved out of: the one shown, or a search result's own. */
  const originOf = (entry: LibraryEntry): string => {
    if (!graphSearch.active) return folderId;
    return entry.parentIsRoot === true ? ROOT_ID : (entry.parentId ?? folderId);
  };
  const knownEntry = (id: string) =>
    shownEntries.find((entry) => entry.id === id) ??
    selection.items.find((entry) => entry.id === id);
  const folderNameOf = (id: string): string =>
    shownEntries.find((entry) => entry.id === id)?.name ??
    trail.find((crumb) => crumb.id === id)?.name ??
    (id === folderId ? folderName : library.name);

  const pointerDrag = usePointerDrag({
    drag,
    selectedIds: () => selection.items.map((entry) => entry.id),
    selectAlone: (entry) => {
      setSelection(selectionClick(NO_SELECTION, entry, [entry], {}));
    },
    onDrop: (ids, folder) => {
      const dragged = ids.flatMap((id) => {
        const entry = knownEntry(id);
        return entry === undefined ? [] : [{ ...movingEntry(entry), origin: originOf(entry) }];
      });
      void moves.moveEntries({
        entries: dragged,
        destinationId: folder,
        destinationName: folderNameOf(folder),
        stopOnFailure: false,
      });
    },
    onReleasedOutside: (ids) => {
      const files = ids.every((id) => {
        const entry = knownEntry(id);
        return entry !== undefined && !isFolderEntry(entry);
      });
      if (isInsideHost() && ids.length > 0 && files) transfers.dragOutAttempt();
    },
  });

  /** Entries dropped from a page of the program, in its own data type. */
  const entryDropEvents = {
    onDragOver: (event: DragEvent) => {
      const types = Array.from(event.dataTransfer.types);
      if (types.includes("Files") || !types.includes(ENTRY_DRAG_TYPE)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = "move";
      if (!drag.latest().dragging) drag.startDrag("internal");
      drag.pointerAt(event.clientX, event.clientY);
    },
    onDragLeave: (event: DragEvent) => {
      const to = event.relatedTarget;
      if (to instanceof Node && body.current?.contains(to) === true) return;
      if (Array.from(event.dataTransfer.types).includes(ENTRY_DRAG_TYPE)) drag.clearDragState();
    },
    onDrop: (event: DragEvent) => {
      const transfer = event.dataTransfer;
      if (transfer.files.length > 0 || !Array.from(transfer.types).includes(ENTRY_DRAG_TYPE))
        return;
      event.preventDefault();
      const destination = drag.hitTestDropTarget(event.clientX, event.clientY) ?? folderId;
      drag.clearDragState();
      const dropped = droppedEntries(transfer.getData(ENTRY_DRAG_TYPE), driveId);
      if (dropped.length === 0) return;
      const origin = dropped[0]?.parentId ?? ROOT_ID;
      void moves.moveEntries({
        entries: dropped.map((entry) => ({ ...entry, origin: entry.parentId ?? origin })),
        destinationId: destination,
        destinationName: folderNameOf(destination),
        stopOnFailure: true,
      });
    },
  };

  // Files dropped from outside and entries dropped in the program's own type share the list area.
  const listAreaEvents = {
    onDragEnter: (event: DragEvent) => {
      drops.listAreaHandlers.onDragEnter(event);
    },
    onDragOver: (event: DragEvent) => {
      drops.listAreaHandlers.onDragOver(event);
      entryDropEvents.onDragOver(event);
    },
    onDragLeave: (event: DragEvent) => {
      drops.listAreaHandlers.onDragLeave(event);
      entryDropEvents.onDragLeave(event);
    },
    onDrop: (event: DragEvent) => {
      drops.listAreaHandlers.onDrop(event);
      entryDropEvents.onDrop(event);
    },
  };

  const current: EntryHandlers = {
    onEntryClick: (entry, event: MouseEvent) => {
      if (isFolderEntry(entry)) {
        openEntry(entry);
        return;
      }
      setSelection((current) =>
        selectionClick(current, entry, visibleFiles, {
          shift: event.shiftKey,
          toggle: event.ctrlKey || event.metaKey,
        }),
      );
    },
    onCheckbox: (entry, event: MouseEvent) => {
      setSelection((current) =>
        selectionClick(current, entry, visible, { shift: event.shiftKey, forceToggle: true }),
      );
    },
    onOpen: openEntry,
    onMenu: (entry, place, x, y) => {
      setMenu({ entry, place, x, y });
    },
    onOpenInApp: (entry) => {
      void runAction("openInApp", entry);
    },
    onOpenInWeb: (entry) => {
      void runAction("openInWeb", entry);
    },
    onUploadInto: (entry) => {
      creation.openPicker({ id: entry.id, name: entry.name });
    },
    onPointerOver: pointerOver,
    onPointerLeave: pointerLeave,
    onGoToFolder: goToEntryFolder,
    onEntryPointerDown: (entry, event) => {
      if (event.button !== 0 || pressOnButton(event)) return;
      if (event.altKey && !isFolderEntry(entry)) void transfers.startDragOut(entry, event);
      else pointerDrag.press(entry, event);
    },
    onDragHandle: (entry, event) => {
      void transfers.startDragOut(entry, event);
    },
  };
  // The entries get one handler object for the browser's life, calling the handlers of the last
  // drawing: their elements then draw again only when their own entry or state changes.
  const latest = useRef(current);
  useLayoutEffect(() => {
    latest.current = current;
  });
  const handlers = useMemo<EntryHandlers>(
    () => ({
      onEntryClick: (entry, event) => {
        latest.current.onEntryClick(entry, event);
      },
      onCheckbox: (entry, event) => {
        latest.current.onCheckbox(entry, event);
      },
      onOpen: (entry) => {
        latest.current.onOpen(entry);
      },
      onMenu: (entry, place, x, y) => {
        latest.current.onMenu(entry, place, x, y);
      },
      onOpenInApp: (entry) => {
        latest.current.onOpenInApp(entry);
      },
      onOpenInWeb: (entry) => {
        latest.current.onOpenInWeb(entry);
      },
      onUploadInto: (entry) => {
        latest.current.onUploadInto(entry);
      },
      onPointerOver: (entry, x, y) => {
        latest.current.onPointerOver(entry, x, y);
      },
      onPointerLeave: (entry) => {
        latest.current.onPointerLeave(entry);
      },
      onGoToFolder: (entry) => {
        latest.current.onGoToFolder(entry);
      },
      onEntryPointerDown: (entry, event) => {
        latest.current.onEntryPointerDown(entry, event);
      },
      onDragHandle: (entry, event) => {
        latest.current.onDragHandle(entry, event);
      },
    }),
    [],
  );
  const menuOpenId = menu?.entry.id ?? null;
  const { preparingIds, preparedIds } = transfers;
  const coachActive = transfers.hint.shown;
  const dragOut = useMemo(
    () => ({ preparingIds, preparedIds, coachActive }),
    [preparingIds, preparedIds, coachActive],
  );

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
    setMoveTargets(selection.items);
  };

  const dragState = drag.state;
  const dropTargetId = dragState.dragging ? dragState.hoveredFolderId : null;
  const dropMarks = useMemo<DropMarks>(
    () =>
      dragState.dragging
        ? {
            targetId: dropTargetId,
            targetText: dropOverlayText(dragState.source),
            draggedIds: new Set(dragState.draggedIds),
          }
        : NO_DROP_MARKS,
    [dragState.dragging, dragState.source, dragState.draggedIds, dropTargetId],
  );
  const hoveredName =
    dropTargetId === null
      ? undefined
      : (entries.find((entry) => entry.id === dropTargetId)?.name ??
        trail.find((crumb) => crumb.id === dropTargetId)?.name);
  const pill = dragState.dragging
    ? dropPillText(
        dragState.source,
        dragState.draggedIds.length,
        hoveredName ?? folderName,
        hoveredName !== undefined,
      )
    : null;

  const notify: Notify = (title, description, type) => {
    addNotification(title, description, type);
  };
  const latestRefresh = useRef(refreshAll);
  useLayoutEffect(() => {
    latestRefresh.current = refreshAll;
  });
  const pendingRefreshes = useRef<ReturnType<typeof setTimeout>[]>([]);
  const cancelPendingRefreshes = () => {
    for (const timer of pendingRefreshes.current) clearTimeout(timer);
    pendingRefreshes.current = [];
  };
  useEffect(() => cancelPendingRefreshes, []);

  const paste = async (held: ItemClipboard) => {
    cancelPendingRefreshes();
    const outcome = await pasteItems(
      held,
      { libraryId: driveId, folderId, folderName },
      graph,
      notify,
    );
    if (outcome.kind === "refused") return;
    if (outcome.kind === "conflict") {
      setPasteConflict(outcome.conflict);
      return;
    }
    recordPastedMove(outcome.move);
    if (held.action === "cut") setClipboard((now) => (now === held ? null : now));
    latestRefresh.current();
    if (outcome.copies > 0) {
      pendingRefreshes.current = COPY_REFRESH_DELAYS_MS.map((delay) =>
        setTimeout(() => {
          latestRefresh.current();
        }, delay),
      );
    }
  };

  const recordPastedMove = (move: PastedMove | null) => {
    if (move !== null)
      moves.recordMove(undoRecord(move.libraryId, move.targetFolderId, move.entries));
  };

  const settleConflict = (choice: PasteChoice, newName: string) => {
    const conflict = pasteConflict;
    setPasteConflict(null);
    if (conflict === null) return;
    void answerConflict(choice, conflict, newName, entries, graph, notify).then(
      ({ pasted, move }) => {
        recordPastedMove(move);
        if (pasted) latestRefresh.current();
      },
    );
  };

  const renameSelected = () => {
    const chosen = selection.items[0];
    if (chosen === undefined) return;
    const found =
      entries.find((entry) => entry.id === chosen.id) ??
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

  const runKey = (action: KeyAction) => {
    switch (action) {
      case "closeQuickFilter":
        closeQuickFilter();
        return;
      case "rename":
        renameSelected();
        return;
      case "delete":
        setDeleteTargets(selection.items);
        return;
      case "up":
        jumpToCrumb(trail.length - 2);
        return;
      case "open": {
        const chosen = selection.items[0];
        if (chosen !== undefined) openEntry(chosen);
        return;
      }
      case "reload":
        refreshAll();
        return;
      case "newFolder":
        creation.openNewFolder();
        return;
      case "selectAll":
        setSelection({ items: [...entries], anchorId: entries[0]?.id ?? null });
        return;
      case "quickFilter":
        openQuickFilter();
        return;
      case "copyLinks":
        sharing.copyLinks(selection.items);
        return;
      case "cut":
      case "copy":
        setClipboard(cutOrCopy(action, selection.items, driveId, notify));
        return;
      case "paste":
        if (clipboard !== null) void paste(clipboard);
        return;
      case "undo":
        void moves.undoLastMove();
        return;
    }
  };
  // Dialogs, menus and panels over the browser keep their own keys.
  const keysBlocked = overlay && !quick.open;
  const onKeyDown = (event: KeyboardEvent) => {
    if (keysBlocked || event.defaultPrevented) return;
    const focus = document.activeElement;
    const action = keyAction(event, {
      inTextField: isTextField(focus),
      inQuickFilterText: focus !== null && focus === quickInput.current,
      onButton: focus instanceof HTMLButtonElement,
      quickFilterOpen: quick.open,
      selected: selection.items.length,
      trailLength: trail.length,
      clipboardFilled: clipboard !== null && clipboard.items.length > 0,
      canUndo: moves.hasUndo(),
      canCreateFolder: true,
    });
    if (action === null) return;
    event.preventDefault();
    event.stopPropagation();
    runKey(action);
  };
  const latestKeyDown = useRef(onKeyDown);
  useLayoutEffect(() => {
    latestKeyDown.current = onKeyDown;
  });
  useEffect(() => {
    const listener = (event: KeyboardEvent) => {
      latestKeyDown.current(event);
    };
    window.addEventListener("keydown", listener);
    return () => {
      window.removeEventListener("keydown", listener);
    };
  }, []);

  // Files copied in a file manager and pasted here are uploaded into the current folder.
  const onPaste = (event: ClipboardEvent) => {
    if (keysBlocked || isTextField(document.activeElement)) return;
    if (clipboard !== null && clipboard.items.length > 0) return;
    const files = Array.from(event.clipboardData?.files ?? []);
    if (files.length > 0) {
      event.preventDefault();
      uploadPasted(files);
      return;
    }
    void uploadCopiedFiles();
  };
  /** Inside the host the paste carries only the files' addresses: the host reads and grants them. */
  const uploadCopiedFiles = async () => {
    const copied = await copiedFiles();
    drops.uploadPastedPaths(copied.paths, copied.refused);
  };
  const uploadPasted = (files: readonly File[]) => {
    void actions.libraries
      .upload({
        library,
        files,
        targetFolderId: folderId,
        targetFolderName: folderName || "pasta atual",
      })
      .then(refreshAll, (error: unknown) => {
        logFailure("Falha ao enviar os arquivos colados", error);
      });
  };
  const latestPaste = useRef(onPaste);
  useLayoutEffect(() => {
    latestPaste.current = onPaste;
  });
  useEffect(() => {
    const listener = (event: ClipboardEvent) => {
      latestPaste.current(event);
    };
    window.addEventListener("paste", listener);
    return () => {
      window.removeEventListener("paste", listener);
    };
  }, []);

  let content;
  if (error !== null && listed === 0) {
    content = (
      <div className="browser-state" role="alert">
        <p>{error}</p>
        <Button variant="outline" size="sm" onClick={refreshShown}>
          Tentar novamente
        </Button>
      </div>
    );
  } else if (visible.length === 0) {
    content = busy ? (
      <div className="browser-state">
        <span className="spinner" aria-hidden />
        <p>{graphSearch.active ? SEARCHING : LOADING}</p>
      </div>
    ) : graphSearch.active ? (
      <div className="browser-state">
        <p>{EMPTY_SEARCH}</p>
      </div>
    ) : (
      <div className="browser-state">
        <p>{EMPTY_FOLDER}</p>
        <div className="browser-state-actions">
          <Button size="sm" onClick={creation.openNewFolder}>
            Criar pasta
          </Button>
          <Button
            variant="outline"
            size="sm"
            onClick={() => {
              creation.openPicker();
            }}
          >
            Fazer upload
          </Button>
          <Button variant="ghost" size="sm" onClick={refreshShown}>
            Recarregar
          </Button>
        </div>
      </div>
    );
  } else {
    const shown = {
      entries: visible,
      sort: view.sort,
      onSort: changeSort,
      handlers,
      selectedIds,
      menuOpenId,
      drop: dropMarks,
      resultPath,
      dragOut,
    };
    content =
      view.viewMode === "grid" ? (
        <EntryGrid {...shown} />
      ) : (
        <EntryList
          {...shown}
          dimmed={state.loading}
          allSelected={allSelected(selection, visible)}
          onToggleAll={() => {
            setSelection((current) => toggleAllVisible(current, visible));
          }}
        />
      );
  }

  return (
    <section
      className="library-browser"
      aria-label={library.name}
      aria-busy={busy}
      data-navigation-key={navigationKey}
      data-initial-folder={initialFolder?.id}
    >
      <BrowserHeader
        libraryName={library.name}
        status={statusLine(
          error,
          busy,
          listed,
          graphSearch.active ? visible.length : null,
          accountName,
        )}
        busy={busy}
        onRefresh={refreshShown}
        onNew={creation.openNewMenu}
        onUpload={() => {
          creation.openPicker();
        }}
      />
      <NavigationRow
        trail={trail}
        canGoBack={history.index > 0}
        canGoForward={history.index < history.entries.length - 1}
        onBack={() => {
          step(-1);
        }}
        onForward={() => {
          step(1);
        }}
        onCrumb={jumpToCrumb}
        viewMode={view.viewMode}
        onViewMode={changeViewMode}
        busy={busy}
        failed={!busy && error !== null && listed > 0}
        dropTargetId={dropTargetId}
      />
      <div
        className="browser-body"
        ref={body}
        data-dragging={dragState.dragging}
        {...listAreaEvents}
      >
        {quick.open && listed > 0 && (
          <QuickFilterBar
            filter={quick}
            inputRef={quickInput}
            onChange={(change) => {
              setQuick((q) => ({ ...q, ...change }));
            }}
            onClose={closeQuickFilter}
          />
        )}
        {state.loading && listed > 0 && <div className="browser-progress" aria-hidden />}
        {content}
      </div>
      {menu !== null && (
        <EntryMenu
          x={menu.x}
          y={menu.y}
          label={`Ações de ${menu.entry.name}`}
          items={entryMenu(
            menu.place,
            isFolderEntry(menu.entry),
            isItemFavorite(menu.entry.id),
            showsResults,
          ).map(({ label, action }) => ({
            label,
            onSelect: () => {
              menuAction(action, menu.entry);
            },
          }))}
          onClose={closeMenu}
        />
      )}
      {card !== null && <HoverCard entry={card.entry} x={card.x} y={card.y} />}
      {creation.elements}
      {drops.elements}
      {pill !== null && (
        <div className="drop-pill" role="status">
          {pill}
        </div>
      )}
      <SelectionBar
        selectedCount={preview === null && versionsTarget === null ? selection.items.length : 0}
        selectedItems={selection.items}
        onClearSelection={() => {
          setSelection(NO_SELECTION);
        }}
        onMoveTo={moveSelection}
        onCopyLink={() => {
          sharing.copyLinks(selection.items);
        }}
        onOpenInApp={() => {
          forEachSelected("openInApp", selection.items);
        }}
        onOpenInWeb={() => {
          forEachSelected("openInWeb", selection.items);
        }}
        onDownload={downloadSelection}
        onDelete={() => {
          if (selection.items.length > 0) setDeleteTargets(selection.items);
        }}
        onExternalDragPointerDown={(event) => {
          if (event.button !== 0) return;
          const first = selection.items.find((entry) => !isFolderEntry(entry));
          if (first === undefined) {
            event.preventDefault();
            addNotification(
              "Ação indisponível",
              "Selecione ao menos um arquivo para arrastar para fora.",
              "info",
            );
            return;
          }
          void transfers.startDragOut(first, event);
        }}
        onZip={() => {
          void transfers.exportFiles(selection.items, "zip");
        }}
        onZipToSharePoint={transfers.zip.openDialog}
        coachActive={coachActive}
      />
      <ZipDialog
        isOpen={transfers.zip.open}
        initialName={transfers.zip.initialName}
        takenName={transfers.zip.taken?.name ?? null}
        checking={transfers.zip.checking}
        onSubmit={transfers.zip.submit}
        onKeepBoth={transfers.zip.keepBoth}
        onClose={transfers.zip.close}
      />
      <DragOutHint isOpen={transfers.hint.shown} onClose={transfers.hint.close} />
      {moves.conflictDialog}
      <DocumentPreview
        document={preview?.entry ?? null}
        library={library}
        imageItems={preview?.gallery}
        onNavigateImage={(entry) => {
          setPreview((shown) => (shown === null ? null : { ...shown, entry }));
          setSelection(selectionClick(NO_SELECTION, entry, [entry], {}));
        }}
        onClose={() => {
          setPreview(null);
        }}
      />
      {sharing.dialog}
      <VersionHistoryDialog
        isOpen={versionsTarget !== null}
        document={versionsTarget}
        onClose={() => {
          setVersionsTarget(null);
        }}
        onRestored={refreshAll}
      />
      {pasteConflict !== null && (
        <PasteConflictDialog
          conflict={pasteConflict}
          suggestedName={makeUniqueName(
            pasteConflict.item.name,
            entries.map((entry) => entry.name),
          )}
          onChoose={settleConflict}
        />
      )}
      {deleteTargets !== null && (
        <DeleteDialog
          isOpen
          documents={deleteTargets}
          onClose={() => {
            setDeleteTargets(null);
          }}
          onSuccess={(deletedIds) => {
            if (deletedIds.length === 0) return;
            setSelection((current) => withoutIds(current, deletedIds));
            refreshAll();
          }}
        />
      )}
      {moveTargets !== null && (
        <MoveToDialog
          isOpen
          sourceItems={moveTargets}
          currentDriveId={moveTargets[0]?.driveId ?? driveId}
          onClose={() => {
            setMoveTargets(null);
          }}
          onSuccess={refreshAll}
        />
      )}
    </section>
  );
}
