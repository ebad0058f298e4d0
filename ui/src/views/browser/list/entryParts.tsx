// The parts the list's rows and the grid's cards share: the name, path line, checkbox, menu
// button, type icon and drop overlay, the sort buttons, and what every entry element does with
// the pointer.
import { EllipsisVertical } from "lucide-react";
import {
  memo,
  useEffect,
  useEffectEvent,
  useLayoutEffect,
  type KeyboardEvent,
  type MouseEvent,
  type PointerEvent,
} from "react";
import { fileIcon } from "../../../components/fileIcon";
import type { LibraryEntry } from "../../../lib/graph";
import { isFolderEntry } from "../../../lib/items";
import type { MenuPlace } from "../actions/entryMenus";
import { entryMarkers } from "../drops/dropTargets";
import { sortMarker, type SortKey, type SortState } from "../folderView/entries";
import type { EntryHandlers, EntryProps, ViewProps } from "./entryProps";
import type { RowFocus } from "./rowFocus";

const SORT_LABELS: readonly { key: SortKey; label: string; hint: string }[] = [
  { key: "name", label: "Nome", hint: "Ordenar por nome" },
  { key: "modified", label: "Modificado", hint: "Ordenar por modificação" },
  { key: "size", label: "Tamanho", hint: "Ordenar por tamanho" },
];

export function DropOverlay({ text }: { text: string | null }) {
  return text === null ? null : (
    <span className="entry-drop-overlay" aria-hidden>
      {text}
    </span>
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

export function EntryName({ entry, handlers }: { entry: LibraryEntry; handlers: EntryHandlers }) {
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

export function PathLine({ pathLine }: { pathLine: string | null }) {
  return pathLine === null ? null : (
    <span className="entry-path" title={pathLine}>
      {pathLine}
    </span>
  );
}

export function EntryCheckbox({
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

export function MenuButton({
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

/**
 * What every entry element shares: its drop-target markers, clicks, double clicks and the hover
 * card's pointer.
 */
export function entryEvents(props: EntryProps) {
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
export function useLeaveWhenGone(entry: LibraryEntry, handlers: EntryHandlers) {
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
export const TypeIcon = memo(function TypeIcon({
  entry,
  size,
}: {
  entry: LibraryEntry;
  size?: number;
}) {
  return fileIcon(entry.name, iconKind(entry), size);
});

/** The row tells the list's focus keeper that it is drawn, and before it leaves the document. */
export function useRowFocusKept(id: string, focus: RowFocus) {
  useLayoutEffect(() => {
    focus.drawn(id);
    return () => {
      focus.leaving(id);
    };
  }, [id, focus]);
}

/** The list's header and the grid's sort bar: name, modified, size. */
export function SortButtons({ sort, onSort }: Pick<ViewProps, "sort" | "onSort">) {
  return (
    <>
      {SORT_LABELS.map((column) => (
        <SortButton key={column.key} column={column} sort={sort} onSort={onSort} />
      ))}
    </>
  );
}
