// The browser's one drag-over state, shared by the pointer drag of entries and
// by files dragged in from the desktop: who drags, what, the folder the drop
// would land in, the auto-scroll near the list's edges while anything is
// dragged, and for desktop files inside the host the cursor poll that keeps the
// target under the cursor between the host's sparse hover events.
import { useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { autoScrollStep, findDropTarget, type DragSource, type Point } from "./dropTargets";

export interface DragOverState {
  dragging: boolean;
  source: DragSource;
  /** The entry the pointer drag started on (internal drags only). */
  draggedId: string | null;
  draggedIds: readonly string[];
  hoveredFolderId: string | null;
}

export const IDLE_DRAG: DragOverState = {
  dragging: false,
  source: "none",
  draggedId: null,
  draggedIds: [],
  hoveredFolderId: null,
};

export const CURSOR_POLL_MS = 33;
/** A native hover event younger than this makes the poll skip its tick. */
export const FRESH_HOVER_MS = 120;

export interface DragOver {
  /** The state of the last drawing; handlers that run later read `latest()`. */
  state: DragOverState;
  latest: () => DragOverState;
  /** Starts (or changes) a drag; internal drags name the entry they started on and every dragged id. */
  startDrag: (
    source: "internal" | "external",
    dragged?: { id: string; ids: readonly string[] },
  ) => void;
  /** Records the last pointer position and hit-tests it; the folder found, or null. */
  pointerAt: (x: number, y: number) => string | null;
  /** The folder under the point (or null), stored as the hovered folder. */
  hitTestDropTarget: (x: number, y: number) => string | null;
  clearHoveredFolder: () => void;
  clearDragState: () => void;
  /** Called for every native hover event of the host: the poll rests while they are fresh. */
  noteNativeHover: () => void;
  lastPointer: () => Point | null;
}

export interface DragOverOptions {
  /** The scrolling element that holds the rows or items. */
  listArea: RefObject<HTMLElement | null>;
  /** The host's cursor position in the window (null outside the host: no poll). */
  pollCursor: (() => Promise<unknown>) | null;
}

function same(a: DragOverState, b: DragOverState): boolean {
  return (
    a.dragging === b.dragging &&
    a.source === b.source &&
    a.draggedId === b.draggedId &&
    a.draggedIds === b.draggedIds &&
    a.hoveredFolderId === b.hoveredFolderId
  );
}

function elementAt(x: number, y: number): Element | null {
  // jsdom has no layout and no elementFromPoint.
  return typeof document.elementFromPoint === "function" ? document.elementFromPoint(x, y) : null;
}

function numericPoint(value: unknown): Point | null {
  if (typeof value !== "object" || value === null) return null;
  const { x, y } = value as { x?: unknown; y?: unknown };
  return typeof x === "number" && typeof y === "number" && Number.isFinite(x) && Number.isFinite(y)
    ? { x, y }
    : null;
}

function within(element: Element, { x, y }: Point): boolean {
  const box = element.getBoundingClientRect();
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

export function useDragOver({ listArea, pollCursor }: DragOverOptions): DragOver {
  const [state, setState] = useState(IDLE_DRAG);
  const now = useRef(IDLE_DRAG);
  const pointer = useRef<Point | null>(null);
  const nativeHoverAt = useRef(Number.NEGATIVE_INFINITY);

  const api = useMemo<DragOver>(() => {
    const update = (next: DragOverState) => {
      if (same(now.current, next)) return;
      now.current = next;
      setState(next);
    };
    const hitTestDropTarget = (x: number, y: number) => {
      const found = findDropTarget(x, y, {
        elementAt,
        listArea: listArea.current,
        draggedIds: new Set(now.current.draggedIds),
      });
      update({ ...now.current, hoveredFolderId: found });
      return found;
    };
    return {
      state: IDLE_DRAG,
      latest: () => now.current,
      startDrag: (source, dragged) => {
        update({
          ...now.current,
          dragging: true,
          source,
          draggedId: dragged?.id ?? null,
          draggedIds: dragged?.ids ?? [],
        });
      },
      pointerAt: (x, y) => {
        pointer.current = { x, y };
        return hitTestDropTarget(x, y);
      },
      hitTestDropTarget,
      clearHoveredFolder: () => {
        update({ ...now.current, hoveredFolderId: null });
      },
      clearDragState: () => {
        pointer.current = null;
        update(IDLE_DRAG);
      },
      noteNativeHover: () => {
        nativeHoverAt.current = performance.now();
      },
      lastPointer: () => pointer.current,
    };
  }, [listArea]);

  // Auto-scroll, once per frame while anything is dragged.
  useEffect(() => {
    if (!state.dragging) return;
    let frame = 0;
    const tick = () => {
      const area = listArea.current;
      const at = pointer.current;
      if (area !== null && at !== null) {
        const step = autoScrollStep(area.getBoundingClientRect(), at);
        if (step !== 0) area.scrollTop += step;
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => {
      cancelAnimationFrame(frame);
    };
  }, [state.dragging, listArea]);

  // The cursor poll, for desktop files dragged over the window inside the host.
  const polling = state.dragging && state.source === "external" && pollCursor !== null;
  useEffect(() => {
    if (!polling) return;
    let waiting = false;
    let stopped = false;
    const timer = setInterval(() => {
      if (waiting || performance.now() - nativeHoverAt.current < FRESH_HOVER_MS) return;
      waiting = true;
      pollCursor()
        .then((answer) => {
          const at = numericPoint(answer);
          if (stopped || at === null || !now.current.dragging) return;
          const area = listArea.current;
          if (area === null || !within(area, at)) api.clearHoveredFolder();
          else api.pointerAt(at.x, at.y);
        })
        .catch(() => undefined)
        .finally(() => {
          waiting = false;
        });
    }, CURSOR_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [polling, pollCursor, listArea, api]);

  return { ...api, state };
}
