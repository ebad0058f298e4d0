// What the list's rows and the grid's cards are drawn from: the browser's handlers, the marks of
// a drag over the entries and of the drag-out, and the props of one entry element.
import type { MouseEvent, PointerEvent } from "react";
import type { LibraryEntry } from "../../../lib/graph";
import type { MenuPlace } from "../actions/entryMenus";
import type { DropMarks } from "../drops/dropTargets";
import type { SortKey, SortState } from "../folderView/entries";
import type { RowFocus } from "./rowFocus";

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
export interface EntryProps {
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

/** What the list's rows and the grid's cards draw an entry from. */
export function entryProps(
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
