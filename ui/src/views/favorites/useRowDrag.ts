// Vertical drag of one row by its handle within a list; the other rows make
// room as it passes, and the move is reported when the pointer is let go.
import { useEffect, useRef, useState, type CSSProperties, type PointerEvent } from "react";
import { useLatest } from "../../hooks/useLatest";
import { clampOffset, dropIndex, makeRoomOffset, type RowBox } from "./order";

interface Drag {
  id: string;
  from: number;
  to: number;
  offset: number;
  rows: RowBox[];
}

export interface RowDrag {
  /** Ref callback for the row element of an entry. */
  rowRef: (id: string) => (element: HTMLElement | null) => void;
  /** pointerdown handler of an entry's handle. */
  startDrag: (id: string, event: PointerEvent) => void;
  /** Where the row of an entry is drawn while a drag runs. */
  rowStyle: (id: string, index: number) => CSSProperties | undefined;
  draggingId: string | null;
}

/** Swallows the click that follows a drag, so that letting go over the row does not open it. */
function swallowNextClick(): void {
  const swallow = (event: MouseEvent) => {
    event.stopPropagation();
    event.preventDefault();
    stop();
  };
  const stop = () => {
    window.removeEventListener("click", swallow, true);
  };
  window.addEventListener("click", swallow, true);
  setTimeout(stop, 0);
}

export function useRowDrag(
  ids: readonly string[],
  onMove: (id: string, to: number) => void,
): RowDrag {
  const rows = useRef(new Map<string, HTMLElement>());
  const stopCurrent = useRef<(() => void) | null>(null);
  const latestMove = useRef(onMove);
  useLatest(latestMove, onMove);
  const [drag, setDrag] = useState<Drag | null>(null);

  useEffect(
    () => () => {
      stopCurrent.current?.();
    },
    [],
  );

  const rowRef = (id: string) => (element: HTMLElement | null) => {
    if (element === null) rows.current.delete(id);
    else rows.current.set(id, element);
  };

  const startDrag = (id: string, event: PointerEvent) => {
    if (event.button !== 0 || stopCurrent.current !== null) return;
    const from = ids.indexOf(id);
    if (from < 0) return;
    event.preventDefault();
    event.stopPropagation();
    const boxes = ids.map((rowId) => {
      const rect = rows.current.get(rowId)?.getBoundingClientRect();
      return { top: rect?.top ?? 0, bottom: rect?.bottom ?? 0 };
    });
    const startY = event.clientY;
    let current: Drag = { id, from, to: from, offset: 0, rows: boxes };

    const move = (e: globalThis.PointerEvent) => {
      const offset = clampOffset(boxes, from, e.clientY - startY);
      current = { ...current, offset, to: dropIndex(boxes, from, offset) };
      setDrag(current);
    };
    const stop = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", drop);
      window.removeEventListener("pointercancel", cancel);
      stopCurrent.current = null;
      setDrag(null);
    };
    const drop = () => {
      stop();
      if (current.offset !== 0) swallowNextClick();
      if (current.to !== from) latestMove.current(id, current.to);
    };
    const cancel = () => {
      stop();
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", drop);
    window.addEventListener("pointercancel", cancel);
    stopCurrent.current = stop;
    setDrag(current);
  };

  const rowStyle = (id: string, index: number): CSSProperties | undefined => {
    if (drag === null) return undefined;
    if (id === drag.id) return { transform: `translateY(${drag.offset}px)` };
    const shift = makeRoomOffset(drag.rows, drag.from, drag.to, index);
    return shift === 0 ? undefined : { transform: `translateY(${shift}px)` };
  };

  return { rowRef, startDrag, rowStyle, draggingId: drag?.id ?? null };
}
