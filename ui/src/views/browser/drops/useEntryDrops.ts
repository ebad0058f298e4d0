// Entries moved by dragging them onto a folder: a pointer drag inside the list, and entries
// dropped in the program's own data type (from another page of the program); both share the
// list area with the files dropped from outside. Also what the list shows while a drag is on:
// the folder under the pointer and the pill naming where the drop goes.
import { useMemo, type DragEvent, type RefObject } from "react";
import type { LibraryEntry } from "../../../lib/graph";
import { isFolderEntry } from "../../../lib/items";
import { droppedEntries, ENTRY_DRAG_TYPE, movingEntry } from "../../../lib/moves";
import { isInsideHost } from "../../../services/desktop";
import { ROOT_ID, type BreadcrumbItem } from "../navigation/history";
import { dropOverlayText, dropPillText, NO_DROP_MARKS, type DropMarks } from "./dropTargets";
import type { DragOver } from "./useDragOver";
import type { FileDrops } from "./useFileDrops";
import type { useMoves } from "./useMoves";
import { usePointerDrag } from "./usePointerDrag";

export interface EntryDropsOptions {
  drag: DragOver;
  body: RefObject<HTMLElement | null>;
  driveId: string;
  folderId: string;
  folderName: string;
  libraryName: string;
  trail: readonly BreadcrumbItem[];
  /** The entries shown: a search's results while one is shown. */
  shownEntries: readonly LibraryEntry[];
  selected: readonly LibraryEntry[];
  /** A Graph search's results are shown: each entry moves out of its own folder. */
  searching: boolean;
  selectAlone: (entry: LibraryEntry) => void;
  moves: Pick<ReturnType<typeof useMoves>, "moveEntries">;
  fileDrops: FileDrops;
  /** Files released outside the window: inside the host, the drag-out hint. */
  dragOutAttempt: () => void;
}

export function useEntryDrops(options: EntryDropsOptions) {
  const { drag, body, driveId, folderId, folderName, trail, moves } = options;

  /** The folder an entry is moved out of: the one shown, or a search result's own. */
  const originOf = (entry: LibraryEntry): string => {
    if (!options.searching) return folderId;
    return entry.parentIsRoot === true ? ROOT_ID : (entry.parentId ?? folderId);
  };
  const knownEntry = (id: string) =>
    options.shownEntries.find((entry) => entry.id === id) ??
    options.selected.find((entry) => entry.id === id);
  /** A folder's name as shown: its entry's (a search result's too), else its breadcrumb's. */
  const shownName = (id: string): string | undefined =>
    options.shownEntries.find((entry) => entry.id === id)?.name ??
    trail.find((crumb) => crumb.id === id)?.name;
  const folderNameOf = (id: string): string =>
    shownName(id) ?? (id === folderId ? folderName : options.libraryName);

  const pointerDrag = usePointerDrag({
    drag,
    selectedIds: () => options.selected.map((entry) => entry.id),
    selectAlone: options.selectAlone,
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
      if (isInsideHost() && ids.length > 0 && files) options.dragOutAttempt();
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
  const fileEvents = options.fileDrops.listAreaHandlers;
  const listAreaEvents = {
    onDragEnter: (event: DragEvent) => {
      fileEvents.onDragEnter(event);
    },
    onDragOver: (event: DragEvent) => {
      fileEvents.onDragOver(event);
      entryDropEvents.onDragOver(event);
    },
    onDragLeave: (event: DragEvent) => {
      fileEvents.onDragLeave(event);
      entryDropEvents.onDragLeave(event);
    },
    onDrop: (event: DragEvent) => {
      fileEvents.onDrop(event);
      entryDropEvents.onDrop(event);
    },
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
  const hoveredName = dropTargetId === null ? undefined : shownName(dropTargetId);
  const pill = dragState.dragging
    ? dropPillText(
        dragState.source,
        dragState.draggedIds.length,
        hoveredName ?? folderName,
        hoveredName !== undefined,
      )
    : null;

  return {
    pressEntry: pointerDrag.press,
    listAreaEvents,
    dragging: dragState.dragging,
    dropTargetId,
    dropMarks,
    pill,
  };
}
