// The rows of a long folder drawn only around the visible part of the browser's scrolling body:
// the list draws a window of its rows (the grid, of its rows of cards), and the list element's
// padding, set through CSS variables, stands in for the rows above and below, so that the
// scroll height, the scroll bar and a restored scroll position stay those of the whole folder.
// Selection, select-all and Shift ranges work on the entries themselves, never on the drawn rows.
import { defaultRangeExtractor, measureElement, useVirtualizer } from "@tanstack/react-virtual";
import {
  useEffect,
  useLayoutEffect,
  useReducer,
  useRef,
  useState,
  type CSSProperties,
  type RefObject,
} from "react";

/**
 * Rows drawn beyond each edge of the visible part, so that a scroll shows no blank first. A
 * window drawn afresh (the list shown, another folder, a jump to rows far from those drawn)
 * draws the visible rows alone: the rows beyond them follow once that first frame is on screen.
 */
const OVERSCAN = 6;

/** The height rows of one kind were last measured at: a list drawn again starts from it. */
export interface RowSize {
  typical: number;
}

/** The element whose scrolling moves the entries. */
const SCROLL_BODY = ".browser-body";

/** What a view draws: rows `first` to `last` (inclusive) and the list element's padding. */
export interface RowWindow {
  first: number;
  last: number;
  /** The list element's style: the space of the rows not drawn above and below. */
  style: CSSProperties;
  /** The ref of a drawn row's measured element (with its `data-index`), for its real height. */
  measure: (element: Element | null) => void;
  /** The window is drawn afresh and its first frame is not on screen yet. */
  afresh: boolean;
}

/**
 * Whether the page is laid out. A document without layout (as the DOM emulation of the unit
 * tests) has no size to fit a window to: every row is drawn there.
 */
function laidOut(): boolean {
  return document.documentElement.clientHeight > 0;
}

/** Where the window starts: the scrolling body's size and scroll position when it is shown. */
interface StartPlace {
  width: number;
  height: number;
  top: number;
}

/**
 * The scrolling body as it is before the list is drawn (the list or grid shown again, in a
 * browser already on screen), so that the first drawing already fits it; without the body yet,
 * a window as tall as the page's, from the top. Null without layout.
 */
function startPlace(): StartPlace | null {
  if (!laidOut()) return null;
  const scroller = document.querySelector<HTMLElement>(SCROLL_BODY);
  if (scroller === null || scroller.clientHeight === 0) {
    return { width: window.innerWidth, height: window.innerHeight, top: 0 };
  }
  return { width: scroller.clientWidth, height: scroller.clientHeight, top: scroller.scrollTop };
}

function noMeasure(): void {
  // every row drawn: nothing to measure
}

/**
 * The list's scrolling body, and the list's top within the body's scrolled content, measured
 * again when the body changes size (a few pixels off only shift the window within its overscan).
 */
function useScrollPlace(list: RefObject<HTMLElement | null>, layout: boolean) {
  const body = useRef<HTMLElement | null>(null);
  const [margin, setMargin] = useState(0);
  useLayoutEffect(() => {
    const element = list.current;
    const scroller = element?.closest<HTMLElement>(SCROLL_BODY) ?? null;
    body.current = scroller;
    if (!layout || element === null || scroller === null) return;
    const place = () => {
      const top = element.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
      setMargin(Math.round(top + scroller.scrollTop));
    };
    const observer = new ResizeObserver(place);
    observer.observe(scroller);
    return () => {
      observer.disconnect();
    };
  }, [layout, list]);
  return { body, margin };
}

/**
 * Whether the window is drawn afresh: from its first drawing, and again for other rows (another
 * count of rows and another first row: another folder, another order), until the frame after.
 */
function useFreshWindow(rows: string, layout: boolean): boolean {
  const [settled, setSettled] = useState<string | null>(null);
  const fresh = settled !== rows;
  useEffect(() => {
    if (!fresh || !layout) return;
    // The next frame's callback runs before that frame is painted; the task it queues, after.
    let task: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      task = setTimeout(() => {
        setSettled(rows);
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(task);
    };
  }, [fresh, rows, layout]);
  return fresh;
}

/**
 * The window of `count` rows, `gap` px apart, of the list element `list` inside the browser's
 * scrolling body. Rows not yet drawn are taken to be as tall as `size` says, which the rows
 * drawn keep up to date. `key` names row `index` across changes of the rows.
 */
export function useRowWindow(
  list: RefObject<HTMLElement | null>,
  count: number,
  size: RowSize,
  gap: number,
  key: (index: number) => string | number,
): RowWindow {
  const [start] = useState(startPlace);
  const layout = start !== null;
  const { body, margin } = useScrollPlace(list, layout);
  const fresh = useFreshWindow(`${count}:${count > 0 ? key(0) : ""}`, layout);
  // The rows drawn last, and a drawing again once a jump's first frame is on screen.
  const drawn = useRef<{ first: number; last: number } | null>(null);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  // The window is read afresh at every drawing, never memoized.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count,
    enabled: layout,
    getScrollElement: () => body.current,
    estimateSize: () => size.typical,
    measureElement: (element, entry, instance) => {
      const measured = measureElement(element, entry, instance);
      if (measured > 0) size.typical = measured;
      return measured;
    },
    getItemKey: key,
    overscan: OVERSCAN,
    rangeExtractor: (range) => {
      const before = drawn.current;
      const jump =
        before !== null && (range.startIndex > before.last || range.endIndex < before.first);
      return defaultRangeExtractor(fresh || jump ? { ...range, overscan: 0 } : range);
    },
    scrollMargin: margin,
    gap,
    initialRect: start ?? undefined,
    initialOffset: start?.top ?? 0,
  });
  const items = layout ? virtualizer.getVirtualItems() : [];
  const head = items[0];
  const tail = items.at(-1);
  // Drawn without the rows beyond the visible part, though there are rows beyond it.
  const visible = virtualizer.range;
  const bare =
    head !== undefined &&
    tail !== undefined &&
    visible !== null &&
    head.index === visible.startIndex &&
    tail.index === visible.endIndex &&
    (visible.startIndex > 0 || visible.endIndex < count - 1);
  // Read by the next drawing's window before this drawing's rows are known, so not useLatest.
  // eslint-disable-next-line brivanta/latest-value-ref -- set in the commit all the same
  useLayoutEffect(() => {
    drawn.current =
      head === undefined || tail === undefined ? null : { first: head.index, last: tail.index };
  });
  const jumped = bare && !fresh;
  useEffect(() => {
    if (!jumped) return;
    let task: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      task = setTimeout(redraw, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(task);
    };
  }, [jumped, head?.index]);
  if (!layout) return { first: 0, last: count - 1, style: {}, measure: noMeasure, afresh: false };
  const total = virtualizer.getTotalSize();
  const afresh = fresh || jumped;
  if (head === undefined || tail === undefined) {
    return {
      first: 0,
      last: -1,
      style: padding(0, total),
      measure: virtualizer.measureElement,
      afresh,
    };
  }
  return {
    first: head.index,
    last: tail.index,
    style: padding(head.start - margin, Math.max(0, total - (tail.end - margin))),
    measure: virtualizer.measureElement,
    afresh,
  };
}

function padding(before: number, after: number): CSSProperties {
  return { "--rows-before": `${before}px`, "--rows-after": `${after}px` } as CSSProperties;
}

/** The grid's columns and the gap between its rows, as laid out (one column without layout). */
export function useGridShape(list: RefObject<HTMLElement | null>): {
  columns: number;
  gap: number;
} {
  const [shape, setShape] = useState({ columns: 1, gap: 0 });
  useLayoutEffect(() => {
    const element = list.current;
    if (element === null || !laidOut()) return;
    const read = () => {
      const style = getComputedStyle(element);
      const columns = Math.max(1, style.gridTemplateColumns.split(" ").filter(Boolean).length);
      const gap = parseFloat(style.rowGap) || 0;
      setShape((old) => (old.columns === columns && old.gap === gap ? old : { columns, gap }));
    };
    read();
    const observer = new ResizeObserver(read);
    observer.observe(element);
    return () => {
      observer.disconnect();
    };
  }, [list]);
  return shape;
}
