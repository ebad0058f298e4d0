// The entries of the folder as a list: a header row with the select-all checkbox and the sort
// buttons, then a row for each entry with its checkbox, texts, row buttons and menus.
import {
  ExternalLink,
  FolderOpen,
  HardDriveDownload,
  Loader2,
  MonitorUp,
  Upload,
} from "lucide-react";
import { memo, useRef, useState, type ReactNode } from "react";
import type { LibraryEntry } from "../../../lib/graph";
import { isFolderEntry } from "../../../lib/items";
import {
  DropOverlay,
  EntryCheckbox,
  EntryName,
  entryEvents,
  MenuButton,
  PathLine,
  SortButtons,
  TypeIcon,
  useLeaveWhenGone,
  useRowFocusKept,
} from "./entryParts";
import {
  entryProps,
  type DragOutMarks,
  type EntryHandlers,
  type EntryProps,
  type ViewProps,
} from "./entryProps";
import { useRowFocus } from "./rowFocus";
import { useRowWindow, type RowSize } from "./rowWindow";

/** A row's height (px): about, until one is drawn and measured. */
const ROW_SIZE: RowSize = { typical: 41 };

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
          <span>{entry.modified}</span> · <span>{entry.size}</span>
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

export function EntryList({
  dimmed,
  allSelected,
  onToggleAll,
  ...view
}: ViewProps & { dimmed: boolean; allSelected: boolean; onToggleAll: () => void }) {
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
