// The entries of the folder as a list with a sortable header row, or as a
// grid of cards after a sort bar; each entry with its checkbox, row buttons
// and menus.
import {
  EllipsisVertical,
  ExternalLink,
  FolderOpen,
  HardDriveDownload,
  Loader2,
  MonitorUp,
  Upload,
} from "lucide-react";
import {
  memo,
  useEffect,
  useEffectEvent,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type PointerEvent,
  type ReactNode,
} from "react";
import { fileIcon } from "../../../components/fileIcon";
import type { LibraryEntry } from "../../../lib/graph";
import { isFolderEntry } from "../../../lib/items";
import { entryMarkers } from "../drops/dropTargets";
import { sortMarker, type SortKey, type SortState } from "../folderView/entries";
import type { MenuPlace } from "../actions/entryMenus";
import { useRowFocus, type RowFocus } from "./rowFocus";
import { useGridShape, useRowWindow, type RowSize } from "./rowWindow";

/** A row's and a card's height (px): about, until one is drawn and measured. */
const ROW_SIZE: RowSize = { typical: 41 };
const CARD_SIZE: RowSize = { typical: 150 };

const SORT_LABELS: readonly { key: SortKey; label: string; hint: string }[] = [
  { key: "name", label: "Nome", hint: "Ordenar por nome" },
  { key: "modified", label: "Modificado", hint: "Ordenar por modificação" },
  { key: "size", label: "Tamanho", hint: "Ordenar por tamanho" },
];

/**
 * What the browser does with the pointer and keys on an entry. The browser keeps one object for
 * as long as it is shown, so that a change of selection draws again only the entries it changes.
 */
export interface EntryHandlers {
  /** A click on the entry itself, not on a button inside it. */
  onEntryClick: (entry: LibraryEntry, event: MouseEvent) => void;
  onCheckbox: (entry: LibraryEntry, event: MouseEvent) => void;
  /** Double click and Enter. */
  onOpen: (entry: LibraryEntry) => void;
  onMenu: (entry: LibraryEntry, place: MenuPlace, x: number, y: number) => void;
  onOpenInApp: (entry: LibraryEntry) => void;
  onOpenInWeb: (entry: LibraryEntry) => void;
  /** "Upload para esta pasta": the file picker for a folder. */
  onUploadInto: (entry: LibraryEntry) => void;
  onPointerOver: (entry: LibraryEntry, x: number, y: number) => void;
  onPointerLeave: (entry: LibraryEntry) => void;
  /** "Ir para a pasta" of a search result. */
  onGoToFolder: (entry: LibraryEntry) => void;
  /** A press on the entry (Alt on a file starts the drag-out). */
  onEntryPointerDown: (entry: LibraryEntry, event: PointerEvent) => void;
  /** A press on a file's drag-out handle. */
  onDragHandle: (entry: LibraryEntry, event: PointerEvent) => void;
}

/** The drag-out state the entries show. */
export interface DragOutMarks {
  /** Entries whose drag-out is downloading. */
  preparingIds: ReadonlySet<string>;
  /** Entries with a local copy ready. */
  preparedIds: ReadonlySet<string>;
  /** The drag-out hint is showing: the handles pulse. */
  coachActive: boolean;
}

/** What a drag over the entries shows: the folder it would land in and the entries dragged. */
export interface DropMarks {
  targetId: string | null;
  /** The text over the target ("Solte para ..."). */
  targetText: string;
  draggedIds: ReadonlySet<string>;
}

export const NO_DROP_MARKS: DropMarks = { targetId: null, targetText: "", draggedIds: new Set() };

export interface ViewProps {
  entries: readonly LibraryEntry[];
  sort: SortState;
  onSort: (key: SortKey) => void;
  handlers: EntryHandlers;
  selectedIds: ReadonlySet<string>;
  menuOpenId: string | null;
  drop: DropMarks;
  /** While search results are shown: the path line of each entry (null for none). */
  resultPath: ((entry: LibraryEntry) => string | null) | null;
  dragOut: DragOutMarks;
}

/** What one entry element is drawn from. */
interface EntryProps {
  entry: LibraryEntry;
  selected: boolean;
  menuOpen: boolean;
  handlers: EntryHandlers;
  /** The overlay text while this entry is the drop target, else null. */
  dropText: string | null;
  dragged: boolean;
  /** Shown as a search result: with its path line, when known, and "Ir para a pasta". */
  searchResult: boolean;
  pathLine: string | null;
  /** The entry's place in the folder (from 1) and the folder's size, for screen readers. */
  position: number;
  setSize: number;
  /** The list's keeper of the rows' keyboard focus. */
  focus: RowFocus;
  /** The window's measure of the drawn element (and its row index), when it is measured. */
  measure?: (element: Element | null) => void;
  measureIndex?: number;
}

function DropOverlay({ text }: { text: string | null }) {
  return text === null ? null : (
    <span className="entry-drop-overlay" aria-hidden>
      {text}
    </span>
  );
}

type HandleState = "idle" | "preparing" | "prepared";

function handleState(marks: DragOutMarks, id: string): HandleState {
  if (marks.preparingIds.has(id)) return "preparing";
  return marks.preparedIds.has(id) ? "prepared" : "idle";
}

const HANDLE_TITLES: Readonly<Record<HandleState, string>> = {
  idle: "Arrastar para fora (Windows) — o app baixa automaticamente",
  preparing: "Preparando para arrastar...",
  prepared: "Arrastar para fora (Windows)",
};

/** The drag-out handle of a file: hold it while the app downloads the file, then drag. */
function DragHandle({
  entry,
  state,
  pulse,
  handlers,
}: {
  entry: LibraryEntry;
  state: HandleState;
  pulse: boolean;
  handlers: EntryHandlers;
}) {
  const title = HANDLE_TITLES[state];
  return (
    <button
      type="button"
      className="entry-button drag-out-handle"
      aria-label={title}
      title={title}
      disabled={state === "preparing"}
      data-prepared={state === "prepared"}
      data-pulse={pulse}
      onClick={(event) => {
        event.stopPropagation();
      }}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        handlers.onDragHandle(entry, event);
      }}
    >
      {state === "preparing" ? (
        <Loader2 className="spin" size={16} aria-hidden />
      ) : (
        <HardDriveDownload size={16} aria-hidden />
      )}
    </button>
  );
}

function iconKind(entry: LibraryEntry): string {
  return isFolderEntry(entry) ? "folder" : entry.kind;
}

function SortButton({
  column,
  sort,
  onSort,
}: {
  column: (typeof SORT_LABELS)[number];
  sort: SortState;
  onSort: (key: SortKey) => void;
}) {
  return (
    <button
      type="button"
      className="sort-button"
      aria-label={column.hint}
      title={column.hint}
      aria-pressed={sort.key === column.key}
      onClick={() => {
        onSort(column.key);
      }}
    >
      {column.label}
      {sortMarker(sort, column.key)}
    </button>
  );
}

function EntryName({ entry, handlers }: { entry: LibraryEntry; handlers: EntryHandlers }) {
  return (
    <button
      type="button"
      className="entry-name"
      data-kind={isFolderEntry(entry) ? "folder" : "file"}
      title={entry.name}
      onKeyDown={(event: KeyboardEvent) => {
        if (event.key !== "Enter") return;
        event.preventDefault();
        handlers.onOpen(entry);
      }}
    >
      {entry.name}
    </button>
  );
}

function PathLine({ pathLine }: { pathLine: string | null }) {
  return pathLine === null ? null : (
    <span className="entry-path" title={pathLine}>
      {pathLine}
    </span>
  );
}

function EntryCheckbox({
  entry,
  selected,
  handlers,
}: Pick<EntryProps, "entry" | "selected" | "handlers">) {
  return (
    <input
      type="checkbox"
      className="entry-check"
      checked={selected}
      aria-label={selected ? "Desselecionar item" : "Selecionar item"}
      title={selected ? "Desselecionar item" : "Selecionar item"}
      onChange={() => undefined}
      onClick={(event) => {
        event.stopPropagation();
        handlers.onCheckbox(entry, event);
      }}
    />
  );
}

function MenuButton({
  entry,
  place,
  menuOpen,
  handlers,
}: Pick<EntryProps, "entry" | "menuOpen" | "handlers"> & { place: MenuPlace }) {
  return (
    <button
      type="button"
      className="entry-button"
      aria-label={`Mais ações para ${entry.name}`}
      title="Mais ações"
      aria-haspopup="menu"
      aria-expanded={menuOpen}
      onClick={(event) => {
        event.stopPropagation();
        const box = event.currentTarget.getBoundingClientRect();
        handlers.onMenu(entry, place, box.left, box.bottom);
      }}
    >
      <EllipsisVertical size={16} aria-hidden />
    </button>
  );
}

/** A row button that acts on the entry alone (the row's own click is not fired). */
/** A row's own button: runs `action` for the row's entry, not the row's click. */
function RowButton({
  label,
  entry,
  action,
  children,
}: {
  label: string;
  entry: LibraryEntry;
  action: (entry: LibraryEntry) => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="entry-button"
      aria-label={label}
      title={label}
      onClick={(event) => {
        event.stopPropagation();
        action(entry);
      }}
    >
      {children}
    </button>
  );
}

/**
 * What every entry element shares: its drop-target markers, clicks, double clicks and the hover
 * card's pointer.
 */
function entryEvents(props: EntryProps) {
  const { entry, selected, menuOpen, handlers, dropText, dragged } = props;
  const folder = isFolderEntry(entry);
  return {
    ...entryMarkers(entry.id, folder),
    ref: props.measure,
    "data-index": props.measureIndex,
    "aria-posinset": props.position,
    "aria-setsize": props.setSize,
    "data-selected": selected,
    "data-menu-open": menuOpen,
    "data-drop-target": dropText !== null,
    "data-dragged": dragged,
    onClick: (event: MouseEvent) => {
      handlers.onEntryClick(entry, event);
    },
    onDoubleClick: () => {
      if (!folder) handlers.onOpen(entry);
    },
    onPointerEnter: (event: MouseEvent) => {
      handlers.onPointerOver(entry, event.clientX, event.clientY);
    },
    onPointerMove: (event: MouseEvent) => {
      handlers.onPointerOver(entry, event.clientX, event.clientY);
    },
    onPointerLeave: () => {
      handlers.onPointerLeave(entry);
    },
    onPointerDown: (event: PointerEvent) => {
      handlers.onEntryPointerDown(entry, event);
    },
  };
}

/**
 * An entry leaving the drawn window (scrolled far off) ends its hover as a pointer-leave would:
 * its element goes without one, and a hover timer still running would show a card for it.
 */
function useLeaveWhenGone(entry: LibraryEntry, handlers: EntryHandlers) {
  const leave = useEffectEvent(() => {
    handlers.onPointerLeave(entry);
  });
  useEffect(
    () => () => {
      leave();
    },
    [],
  );
}

// The parts of an entry drawn from the entry alone are memoised on their own: a change of the
// selection or of the drop marks draws again only the entry's element and its checkbox.

/** An entry's type icon. */
const TypeIcon = memo(function TypeIcon({ entry, size }: { entry: LibraryEntry; size?: number }) {
  return fileIcon(entry.name, iconKind(entry), size);
});

/** A row's name (with its path line) and its modified date and size. */
const RowText = memo(function RowText({
  entry,
  handlers,
  pathLine,
}: Pick<EntryProps, "entry" | "handlers" | "pathLine">) {
  return (
    <>
      <span className="entry-main">
        <EntryName entry={entry} handlers={handlers} />
        <PathLine pathLine={pathLine} />
        <span className="entry-meta-narrow">
          {entry.modified} · {entry.size}
        </span>
      </span>
      <span className="entry-modified">{entry.modified}</span>
      <span className="entry-size">{entry.size}</span>
    </>
  );
});

/**
 * A row's buttons (shown while the pointer is over the row, or while it is selected or its menu
 * open). A row drawn in a list drawn afresh draws them after the list's first frame, with the
 * rows beyond the visible part: their column holds its place and the row its height meanwhile.
 * Once drawn they stay (a button may hold the focus or a press).
 */
const RowActions = memo(function RowActions(
  props: Pick<EntryProps, "entry" | "handlers" | "searchResult" | "menuOpen"> & {
    handle: HandleState;
    coachActive: boolean;
    drawn: boolean;
  },
) {
  const { entry, handlers, searchResult, handle, coachActive } = props;
  const [drawn, setDrawn] = useState(props.drawn);
  if (props.drawn && !drawn) setDrawn(true);
  if (!drawn) return <span className="entry-actions" />;
  return (
    <span className="entry-actions">
      {searchResult && (
        <RowButton label="Ir para a pasta" entry={entry} action={handlers.onGoToFolder}>
          <FolderOpen size={16} aria-hidden />
        </RowButton>
      )}
      {isFolderEntry(entry) && (
        <RowButton label="Upload para esta pasta" entry={entry} action={handlers.onUploadInto}>
          <Upload size={16} aria-hidden />
        </RowButton>
      )}
      {!isFolderEntry(entry) && (
        <>
          <RowButton label="Abrir no App" entry={entry} action={handlers.onOpenInApp}>
            <MonitorUp size={16} aria-hidden />
          </RowButton>
          <RowButton label="Abrir na Web" entry={entry} action={handlers.onOpenInWeb}>
            <ExternalLink size={16} aria-hidden />
          </RowButton>
          <DragHandle entry={entry} state={handle} pulse={coachActive} handlers={handlers} />
        </>
      )}
      <MenuButton {...props} place="listButton" />
    </span>
  );
});

/** The row tells the list's focus keeper that it is drawn, and before it leaves the document. */
function useRowFocusKept(id: string, focus: RowFocus) {
  useLayoutEffect(() => {
    focus.drawn(id);
    return () => {
      focus.leaving(id);
    };
  }, [id, focus]);
}

const ListRow = memo(function ListRow(
  props: EntryProps & { handle: HandleState; coachActive: boolean; buttons: boolean },
) {
  const { entry, handlers, searchResult, pathLine, menuOpen, handle, coachActive } = props;
  useLeaveWhenGone(entry, handlers);
  useRowFocusKept(entry.id, props.focus);
  return (
    <li
      className="entry-row"
      {...entryEvents(props)}
      onContextMenu={(event) => {
        event.preventDefault();
        handlers.onMenu(entry, "contextMenu", event.clientX, event.clientY);
      }}
    >
      <span className="entry-icon">
        <EntryCheckbox {...props} />
        <span className="entry-type-icon">
          <TypeIcon entry={entry} />
        </span>
      </span>
      <RowText entry={entry} handlers={handlers} pathLine={pathLine} />
      <RowActions
        entry={entry}
        handlers={handlers}
        searchResult={searchResult}
        menuOpen={menuOpen}
        handle={handle}
        coachActive={coachActive}
        drawn={props.buttons}
      />
      <DropOverlay text={props.dropText} />
    </li>
  );
});

/** The list's header and the grid's sort bar: name, modified, size. */
function SortButtons({ sort, onSort }: Pick<ViewProps, "sort" | "onSort">) {
  return (
    <>
      {SORT_LABELS.map((column) => (
        <SortButton key={column.key} column={column} sort={sort} onSort={onSort} />
      ))}
    </>
  );
}

/** What the list's rows and the grid's cards draw an entry from. */
function entryProps(
  view: ViewProps,
  focus: RowFocus,
  entry: LibraryEntry,
  index: number,
): EntryProps {
  return {
    entry,
    focus,
    position: index + 1,
    setSize: view.entries.length,
    selected: view.selectedIds.has(entry.id),
    menuOpen: view.menuOpenId === entry.id,
    handlers: view.handlers,
    dropText: view.drop.targetId === entry.id ? view.drop.targetText : null,
    dragged: view.drop.draggedIds.has(entry.id),
    searchResult: view.resultPath !== null,
    pathLine: view.resultPath?.(entry) ?? null,
  };
}

export function EntryList({
  dimmed,
  allSelected,
  onToggleAll,
  ...view
}: ViewProps & { dimmed: boolean; allSelected: boolean; onToggleAll: () => void }) {
  useLayoutEffect(() => {});
  useEffect(() => {});
  const { entries, sort, onSort, dragOut } = view;
  const list = useRef<HTMLUListElement>(null);
  const rows = useRowWindow(
    list,
    entries.length,
    ROW_SIZE,
    0,
    (index) => entries[index]?.id ?? index,
  );
  const focus = useRowFocus(list);
  const allLabel = allSelected ? "Desmarcar todos (visíveis)" : "Selecionar todos (visíveis)";
  return (
    <div className="entry-list" data-dimmed={dimmed}>
      <div className="entry-list-header">
        <span className="entry-icon">
          <input
            type="checkbox"
            className="entry-check"
            checked={allSelected}
            disabled={entries.length === 0}
            aria-label={allLabel}
            title={allLabel}
            onChange={onToggleAll}
          />
        </span>
        <SortButtons sort={sort} onSort={onSort} />
        <span />
      </div>
      <ul aria-label="Itens" ref={list} style={rows.style} tabIndex={-1}>
        {entries.slice(rows.first, rows.last + 1).map((entry, offset) => (
          <ListRow
            key={entry.id}
            {...entryProps(view, focus, entry, rows.first + offset)}
            measure={rows.measure}
            measureIndex={rows.first + offset}
            handle={handleState(dragOut, entry.id)}
            coachActive={dragOut.coachActive}
            buttons={!rows.afresh}
          />
        ))}
      </ul>
    </div>
  );
}

/** A card's icon, name, path line and the detail its folder's sort shows. */
const CardText = memo(function CardText({
  entry,
  handlers,
  pathLine,
  sortKey,
}: Pick<EntryProps, "entry" | "handlers" | "pathLine"> & { sortKey: SortKey }) {
  return (
    <>
      <span className="entry-icon">
        <TypeIcon entry={entry} size={32} />
      </span>
      <EntryName entry={entry} handlers={handlers} />
      <PathLine pathLine={pathLine} />
      {sortKey === "modified" && <span className="entry-detail">{entry.modified}</span>}
      {sortKey === "size" && <span className="entry-detail">{entry.size}</span>}
    </>
  );
});

const GridCard = memo(function GridCard(props: EntryProps & { sortKey: SortKey }) {
  const { entry, handlers, sortKey, pathLine } = props;
  useLeaveWhenGone(entry, handlers);
  useRowFocusKept(entry.id, props.focus);
  return (
    <li className="entry-card" {...entryEvents(props)}>
      <span className="entry-card-corner">
        <EntryCheckbox {...props} />
        <MenuButton {...props} place="gridButton" />
      </span>
      <CardText entry={entry} handlers={handlers} pathLine={pathLine} sortKey={sortKey} />
      <DropOverlay text={props.dropText} />
    </li>
  );
});

export function EntryGrid(view: ViewProps) {
  const { entries, sort, onSort } = view;
  const list = useRef<HTMLUListElement>(null);
  const { columns, gap } = useGridShape(list);
  // The grid is windowed by its rows of cards; the first card of a drawn row measures the row.
  const rows = useRowWindow(
    list,
    Math.ceil(entries.length / columns),
    CARD_SIZE,
    gap,
    (row) => row,
  );
  const focus = useRowFocus(list);
  const first = rows.first * columns;
  return (
    <div className="entry-grid-view">
      <div className="entry-sort-bar">
        <span>Ordenar:</span>
        <SortButtons sort={sort} onSort={onSort} />
      </div>
      <ul className="entry-grid" aria-label="Itens" ref={list} style={rows.style} tabIndex={-1}>
        {entries.slice(first, (rows.last + 1) * columns).map((entry, offset) => {
          const index = first + offset;
          const rowStart = index % columns === 0;
          return (
            <GridCard
              key={entry.id}
              {...entryProps(view, focus, entry, index)}
              measure={rowStart ? rows.measure : undefined}
              measureIndex={rowStart ? index / columns : undefined}
              sortKey={view.sort.key}
            />
          );
        })}
      </ul>
    </div>
  );
}
