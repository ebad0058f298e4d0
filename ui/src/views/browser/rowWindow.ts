// The rows of a long folder drawn only around the visible part of the browser's scrolling body:
// the list draws a window of its rows (the grid, of its rows of cards), and the list element's
// padding, set through CSS variables, stands in for the rows above and below, so that the
// scroll height, the scroll bar and a restored scroll position stay those of the whole folder.
// Selection, select-all and Shift ranges work on the entries themselves, never on the drawn rows.
import { measureElement, useVirtualizer } from "@tanstack/react-virtual";
import { useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from "react";

/** Rows drawn beyond each edge of the visible part, so that a scroll shows no blank first. */
const OVERSCAN = 6;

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
}

/**
 * Whether the page is laid out. A document without layout (as the DOM emulation of the unit
 * tests) has no size to fit a window to: every row is drawn there.
 */
function laidOut(): boolean {
  return document.documentElement.clientHeight > 0;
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
 * The window of `count` rows of about `estimate` px each, `gap` px apart, of the list element
 * `list` inside the browser's scrolling body (`estimate` until a drawn row is measured). `key` names row `index` across changes of the rows.
 */
export function useRowWindow(
  list: RefObject<HTMLElement | null>,
  count: number,
  estimate: number,
  gap: number,
  key: (index: number) => string | number,
): RowWindow {
  const [layout] = useState(laidOut);
  const { body, margin } = useScrollPlace(list, layout);
  // Rows not yet drawn are taken to be as tall as the last one measured.
  const typical = useRef(estimate);
  // The window is read afresh at every drawing, never memoized.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count,
    enabled: layout,
    getScrollElement: () => body.current,
    estimateSize: () => typical.current,
    measureElement: (element, entry, instance) => {
      const size = measureElement(element, entry, instance);
      if (size > 0) typical.current = size;
      return size;
    },
    getItemKey: key,
    overscan: OVERSCAN,
    scrollMargin: margin,
    gap,
    // Before the body is known: a window as tall as the page's, from the top.
    initialRect: layout ? { width: window.innerWidth, height: window.innerHeight } : undefined,
  });
  if (!layout) return { first: 0, last: count - 1, style: {}, measure: noMeasure };
  const items = virtualizer.getVirtualItems();
  const total = virtualizer.getTotalSize();
  const head = items[0];
  const tail = items.at(-1);
  if (head === undefined || tail === undefined) {
    return { first: 0, last: -1, style: padding(0, total), measure: virtualizer.measureElement };
  }
  return {
    first: head.index,
    last: tail.index,
    style: padding(head.start - margin, Math.max(0, total - (tail.end - margin))),
    measure: virtualizer.measureElement,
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
