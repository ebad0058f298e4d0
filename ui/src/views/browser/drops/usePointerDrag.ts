// The pointer drag of the browser's own entries onto a folder row, a grid folder or a
// breadcrumb: a press becomes a drag once the pointer has moved more than 6 px, the drag-over
// state follows the pointer, and the release hands the hovered folder to the move.
import { useEffect, useRef, type PointerEvent as ReactPointerEvent } from "react";
import { useLatest } from "../../../hooks/useLatest";
import type { LibraryEntry } from "../../../lib/graph";
import type { DragOver } from "./useDragOver";

/** A press becomes a drag beyond this straight-line distance (CSS pixels). */
export const DRAG_THRESHOLD_PX = 6;

export function passedThreshold(from: { x: number; y: number }, x: number, y: number): boolean {
  return Math.hypot(x - from.x, y - from.y) > DRAG_THRESHOLD_PX;
}

interface Candidate {
  entry: LibraryEntry;
  x: number;
  y: number;
  ids: readonly string[];
  /** The entry was not selected: the selection becomes it alone when the drag starts. */
  selectAlone: boolean;
  dragging: boolean;
  bodyStyles: { userSelect: string; cursor: string } | null;
}

export interface PointerDragInput {
  drag: DragOver;
  /** The selection's ids, in order. */
  selectedIds: () => readonly string[];
  selectAlone: (entry: LibraryEntry) => void;
  /** The release over a folder that is not itself dragged. */
  onDrop: (ids: readonly string[], folderId: string) => void;
  /** The release over no folder. */
  onReleasedOutside: (ids: readonly string[]) => void;
}

export function usePointerDrag(input: PointerDragInput) {
  const latest = useRef(input);
  useLatest(latest, input);
  const candidate = useRef<Candidate | null>(null);
  const detach = useRef<(() => void) | null>(null);
  useEffect(() => () => detach.current?.(), []);

  const end = (drop: boolean) => {
    const c = candidate.current;
    detach.current?.();
    candidate.current = null;
    if (c === null) return;
    const { drag } = latest.current;
    const hovered = drag.latest().hoveredFolderId;
    if (!c.dragging) return;
    drag.clearDragState();
    window.getSelection()?.removeAllRanges();
    if (c.bodyStyles !== null) {
      document.body.style.userSelect = c.bodyStyles.userSelect;
      document.body.style.cursor = c.bodyStyles.cursor;
    }
    // The click that ends a drag is not a click on an entry.
    const swallow = (event: MouseEvent) => {
      event.stopPropagation();
      event.preventDefault();
    };
    window.addEventListener("click", swallow, { capture: true, once: true });
    setTimeout(() => {
      window.removeEventListener("click", swallow, { capture: true });
    }, 0);
    if (!drop) return;
    if (hovered === null) latest.current.onReleasedOutside(c.ids);
    else if (!c.ids.includes(hovered)) latest.current.onDrop(c.ids, hovered);
  };

  const move = (event: PointerEvent) => {
    const c = candidate.current;
    if (c === null) return;
    const { drag } = latest.current;
    if (!c.dragging) {
      if (!passedThreshold(c, event.clientX, event.clientY)) return;
      c.dragging = true;
      const body = document.body.style;
      c.bodyStyles = { userSelect: body.userSelect, cursor: body.cursor };
      body.userSelect = "none";
      body.cursor = "grabbing";
      drag.startDrag("internal", { id: c.entry.id, ids: c.ids });
      if (c.selectAlone) latest.current.selectAlone(c.entry);
    }
    drag.pointerAt(event.clientX, event.clientY);
  };

  /** A primary press on an entry, not on one of its buttons. */
  const press = (entry: LibraryEntry, event: ReactPointerEvent) => {
    detach.current?.();
    const selected = latest.current.selectedIds();
    const inSelection = selected.includes(entry.id);
    candidate.current = {
      entry,
      x: event.clientX,
      y: event.clientY,
      ids: inSelection ? selected : [entry.id],
      selectAlone: !inSelection,
      dragging: false,
      bodyStyles: null,
    };
    const up = () => {
      end(true);
    };
    const key = (keyEvent: KeyboardEvent) => {
      if (keyEvent.key !== "Escape" || candidate.current?.dragging !== true) return;
      keyEvent.preventDefault();
      end(false);
    };
    window.addEventListener("pointermove", move, true);
    window.addEventListener("pointerup", up, true);
    window.addEventListener("pointercancel", up, true);
    window.addEventListener("keydown", key, true);
    detach.current = () => {
      window.removeEventListener("pointermove", move, true);
      window.removeEventListener("pointerup", up, true);
      window.removeEventListener("pointercancel", up, true);
      window.removeEventListener("keydown", key, true);
      detach.current = null;
    };
  };

  return { press };
}
