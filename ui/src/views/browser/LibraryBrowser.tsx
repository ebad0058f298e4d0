// The content area for one library: the current folder's entries as a list
// or a grid, the breadcrumb trail with back and forward, sorting and the view
// mode remembered per folder, the loading, empty and error states, and what
// the user does with the entries: selecting, opening, menus and the selection bar.
// Each concern is a hook (or a part) in a folder of its own beside this file; this one
// composes them.
import { useDeferredValue, useMemo, useRef, useState } from "react";
import type { DriveSummary, LibraryEntry } from "../../lib/graph";
import { isFolderEntry } from "../../lib/items";
import { allSelected, selectedIdSet, selectionClick, toggleAllVisible } from "../../lib/selection";
import type { ViewMode } from "../../lib/settings";
import { cursorPositionInWindow, isInsideHost } from "../../services/desktop";
import { useGraphClient } from "../../services/graph";
import { logFailure } from "../../services/log";
import { useNotifications } from "../../services/notifications";
import { copiedFiles } from "../../services/pastedFiles";
import { useSharing } from "../share";
import { BrowserDialogs } from "./actions/BrowserDialogs";
import { dialogOf, useBrowserDialog } from "./actions/useBrowserDialog";
import { BrowserSelectionBar } from "./actions/BrowserSelectionBar";
import { useEntryActions } from "./actions/useEntryActions";
import type { Notify } from "./clipboard/paste";
import { useItemClipboard } from "./clipboard/useItemClipboard";
import { useCreation } from "./creation/useCreation";
import { useDragOver } from "./drops/useDragOver";
import { useEntryDrops } from "./drops/useEntryDrops";
import { useFileDrops } from "./drops/useFileDrops";
import { useMoves } from "./drops/useMoves";
import { useFolderView } from "./folderView/useFolderView";
import { HoverCard } from "./hoverCard/HoverCard";
import { useHoverCard } from "./hoverCard/useHoverCard";
import { keyActions } from "./keys/keyActions";
import { useBrowserKeys } from "./keys/useBrowserKeys";
import { BrowserContent } from "./list/BrowserContent";
import { useListWidth } from "./list/listWidth";
import { useFolderNavigation, type FolderRef } from "./navigation/useFolderNavigation";
import { QuickFilterBar } from "./search/QuickFilterBar";
import { graphQuery, graphSearchStart, resultPathLine, visibleEntries } from "./search/search";
import { useFolderPaths } from "./search/useFolderPaths";
import { useGraphSearch } from "./search/useGraphSearch";
import { useQuickFilter } from "./search/useQuickFilter";
import { statusLine } from "./statusLine";
import { BrowserHeader, NavigationRow } from "./TopRows";
import { DragOutHint } from "./transfers/DragOutHint";
import { useTransfers } from "./transfers/useTransfers";
import { ZipDialog } from "./transfers/ZipDialog";
import { useBrowserOverlay } from "./useBrowserOverlay";
import { NO_SELECTION, useBrowserSelection } from "./useBrowserSelection";
import { useEntryHandlers } from "./useEntryHandlers";
import "./browser.css";

export type { FolderRef } from "./navigation/useFolderNavigation";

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

export function LibraryBrowser(props: LibraryBrowserProps) {
  const { library, searchQuery, filterType, onReloadLibraries } = props;
  const graph = useGraphClient();
  const { addNotification } = useNotifications();
  const driveId = library.id;
  const body = useRef<HTMLDivElement>(null);
  const listWidth = useListWidth(body);
  const drag = useDragOver({
    listArea: body,
    pollCursor: isInsideHost() ? cursorPositionInWindow : null,
  });
  const { dialog, open: openDialog, close: closeDialog } = useBrowserDialog();
  const navigation = useFolderNavigation({
    library,
    navigationKey: props.navigationKey,
    initialFolder: props.initialFolder,
    scroll: {
      top: () => body.current?.scrollTop ?? 0,
      to: (top) => {
        if (body.current !== null) body.current.scrollTop = top;
      },
    },
    onNavigateToFolder: props.onNavigateToFolder,
    onFolderChange: props.onFolderChange,
    // The selection, kept from the entries listed below, is cleared after the moves.
    onMoved: () => {
      setSelection(NO_SELECTION);
    },
    onLibraryChanged: () => {
      // Bulk actions must never reach the entries of the library shown before.
      setSelection(NO_SELECTION);
      closeDialog("menu");
    },
  });
  const { state, folderName, reloadFolder } = navigation;
  const { folderId, trail, entries } = state;
  const folderPaths = useFolderPaths(library, navigation, props.onLeaveSearch);
  const folderKey = `${driveId}:${folderId}`;
  const view = useFolderView(folderKey, folderId, props.defaultViewMode);
  const sharing = useSharing(library);

  const [searchRefresh, setSearchRefresh] = useState(0);
  const searchStart = graphSearchStart(searchQuery, filterType, props.searchScope, folderId);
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
  const [selection, setSelection] = useBrowserSelection(
    entries,
    searchStart !== null,
    props.onSelectionCountChange,
  );

  // Every operation's refresh, however late it comes: the folder shown then is listed again.
  const refreshAll = () => {
    void reloadFolder();
    onReloadLibraries();
  };
  /** "Atualizar", "Recarregar" and "Tentar novamente" also run a shown Graph search again. */
  const refreshShown = () => {
    refreshAll();
    setSearchRefresh((n) => n + 1);
  };
  const transfers = useTransfers({ library, folderId, selection: selection.items, refreshAll });
  const moves = useMoves(driveId, refreshAll);

  const busy = props.librariesLoading || state.loading || graphSearch.searching;
  const selectedIds = selectedIdSet(selection);
  const error = graphSearch.active ? graphSearch.error : (state.error ?? props.libraryError);
  const shownEntries = graphSearch.active ? graphSearch.results : entries;
  const listed = shownEntries.length;
  // The quick filter's bar shows over entries only; hidden, it must not hold drops and cards.
  const quick = useQuickFilter(folderKey, !busy && listed === 0);
  // A keystroke first sends its search; the list follows the new text in a render of its own
  // right after, so that dropping the rows it no longer matches does not hold the request back.
  const listedQuery = useDeferredValue(searchQuery);
  const visible = useMemo(
    () =>
      visibleEntries(shownEntries, {
        filterType,
        searchQuery: listedQuery,
        quick: quick.filter,
        sort: view.sort,
      }),
    [shownEntries, filterType, listedQuery, quick.filter, view.sort],
  );
  const showsResults = graphSearch.active || listedQuery.trim() !== "";
  const libraryName = library.name;
  const resultPath = useMemo(
    () => (showsResults ? (entry: LibraryEntry) => resultPathLine(entry, libraryName) : null),
    [showsResults, libraryName],
  );
  const visibleFiles = useMemo(() => visible.filter((entry) => !isFolderEntry(entry)), [visible]);

  const everyVisibleSelected = useMemo(() => allSelected(selection, visible), [selection, visible]);

  const creation = useCreation({
    library,
    folderId,
    folderName,
    entries,
    refreshAll,
    reloadFolder: () => void reloadFolder(),
    openDocument: (entry) => {
      entryActions.openDocument(entry);
    },
  });
  const entryActions = useEntryActions({
    library,
    entries,
    selection,
    setSelection,
    visibleFiles,
    searching: graphSearch.active,
    openFolder: navigation.openFolder,
    openFolderResult: folderPaths.openFolderResult,
    goToEntryFolder: folderPaths.goToEntryFolder,
    openDialog,
    sharing,
    creation,
    exportFiles: transfers.exportFiles,
    refreshAll,
  });

  const notify: Notify = (title, description, type) => {
    addNotification(title, description, type);
  };
  const itemClipboard = useItemClipboard({
    graph,
    notify,
    libraryId: driveId,
    folderId,
    folderName,
    entries,
    refresh: refreshAll,
    recordMove: moves.recordMove,
  });

  // Anything open over the browser stops drops, the hover card and the browser's keys.
  const { overlay, overlayNow } = useBrowserOverlay(
    {
      quickFilterOpen: quick.filter.open,
      panelOpen: props.overlayOpen,
      newMenuOpen: creation.menuOpen,
      menuOrPreviewOpen: dialogOf(dialog, "menu") !== null || dialogOf(dialog, "preview") !== null,
    },
    drag.clearDragState,
  );
  const fileDrops = useFileDrops({
    drag,
    library,
    folderId,
    folderName,
    trail,
    shownEntries,
    searching: graphSearch.active,
    overlayNow,
    refreshAll,
  });
  const hover = useHoverCard(folderKey, overlay, overlayNow);
  const entryDrops = useEntryDrops({
    drag,
    body,
    driveId,
    folderId,
    folderName,
    libraryName,
    trail,
    shownEntries,
    selected: selection.items,
    searching: graphSearch.active,
    selectAlone: (entry) => {
      setSelection(selectionClick(NO_SELECTION, entry, [entry], {}));
    },
    moves,
    fileDrops,
    dragOutAttempt: transfers.dragOutAttempt,
  });

  const handlers = useEntryHandlers({
    visible,
    visibleFiles,
    setSelection,
    entryActions,
    openDialog,
    creation,
    hover,
    goToEntryFolder: folderPaths.goToEntryFolder,
    transfers,
    pressEntry: entryDrops.pressEntry,
  });
  const { preparingIds, preparedIds } = transfers;
  const coachActive = transfers.hint.shown;
  const dragOut = useMemo(
    () => ({ preparingIds, preparedIds, coachActive }),
    [preparingIds, preparedIds, coachActive],
  );

  useBrowserKeys({
    // Menus, panels, questions and dialogs over the browser hold all but the keys that always act.
    held: overlay && !quick.filter.open,
    quickFilterOpen: quick.filter.open,
    quickInput: quick.inputRef,
    selected: selection.items.length,
    trailLength: trail.length,
    clipboardFilled: itemClipboard.filled,
    canUndo: moves.hasUndo,
    actions: keyActions({
      selection,
      setSelection,
      entries,
      trailLength: trail.length,
      quick,
      entryActions,
      navigation,
      creation,
      sharing,
      itemClipboard,
      moves,
      openDialog,
      reload: refreshAll,
    }),
    // Files copied in a file manager and pasted here are uploaded into the current folder.
    onFilesPasted: fileDrops.uploadPastedFiles,
    // Inside the host the paste carries only the files' addresses: the host reads and grants them.
    onPasteWithoutFiles: () => {
      fileDrops.uploadPastedPaths(copiedFiles());
    },
  });

  const openPicker = () => {
    creation.openPicker();
  };
  const covered = dialogOf(dialog, "preview") !== null || dialogOf(dialog, "versions") !== null;
  return (
    <section
      className="library-browser"
      aria-label={library.name}
      aria-busy={busy}
      data-navigation-key={props.navigationKey}
      data-initial-folder={props.initialFolder?.id}
    >
      <BrowserHeader
        libraryName={library.name}
        status={statusLine({
          error,
          busy,
          listed,
          searchResults: graphSearch.active ? visible.length : null,
          accountName: props.accountName,
        })}
        busy={busy}
        onRefresh={refreshShown}
        onNew={creation.openNewMenu}
        onUpload={openPicker}
      />
      <NavigationRow
        trail={trail}
        canGoBack={navigation.canGoBack}
        canGoForward={navigation.canGoForward}
        onBack={() => {
          navigation.step(-1);
        }}
        onForward={() => {
          navigation.step(1);
        }}
        onCrumb={navigation.jumpToCrumb}
        viewMode={view.viewMode}
        onViewMode={view.changeViewMode}
        busy={busy}
        failed={!busy && error !== null && listed > 0}
        dropTargetId={entryDrops.dropTargetId}
      />
      <div
        className="browser-body"
        ref={body}
        data-list-width={listWidth}
        data-dragging={entryDrops.dragging}
        {...entryDrops.listAreaEvents}
      >
        {quick.filter.open && listed > 0 && (
          <QuickFilterBar
            filter={quick.filter}
            inputRef={quick.inputRef}
            onChange={quick.change}
            onClose={quick.close}
          />
        )}
        {state.loading && listed > 0 && <div className="browser-progress" aria-hidden />}
        <BrowserContent
          error={error}
          listed={listed}
          busy={busy}
          searching={graphSearch.active}
          viewMode={view.viewMode}
          view={{
            entries: visible,
            sort: view.sort,
            onSort: view.changeSort,
            handlers,
            selectedIds,
            menuOpenId: dialogOf(dialog, "menu")?.entry.id ?? null,
            drop: entryDrops.dropMarks,
            resultPath,
            dragOut,
          }}
          dimmed={state.loading}
          allSelected={everyVisibleSelected}
          onToggleAll={() => {
            setSelection((current) => toggleAllVisible(current, visible));
          }}
          onRetry={refreshShown}
          onNewFolder={creation.openNewFolder}
          onUpload={openPicker}
        />
      </div>
      {hover.card !== null && (
        <HoverCard entry={hover.card.entry} x={hover.card.x} y={hover.card.y} />
      )}
      {creation.elements}
      {fileDrops.elements}
      {entryDrops.pill !== null && (
        <div className="drop-pill" role="status">
          {entryDrops.pill}
        </div>
      )}
      <BrowserSelectionBar
        selected={selection.items}
        covered={covered}
        onClear={() => {
          setSelection(NO_SELECTION);
        }}
        entryActions={entryActions}
        sharing={sharing}
        transfers={transfers}
        openDialog={openDialog}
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
      {sharing.dialog}
      <BrowserDialogs
        library={library}
        dialog={dialog}
        openDialog={openDialog}
        closeDialog={closeDialog}
        showsResults={showsResults}
        onMenuAction={entryActions.menuAction}
        setSelection={setSelection}
        pasteConflict={itemClipboard.conflict}
        pasteConflictNames={itemClipboard.conflictNames}
        onPasteChoice={itemClipboard.settleConflict}
        refreshAll={refreshAll}
      />
    </section>
  );
}
