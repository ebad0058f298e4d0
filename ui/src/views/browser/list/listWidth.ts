// The list's width class, read from the browser's scrolling body: the rows' columns follow the
// list's own width (the window less the sidebar), not the window's. The body carries it as
// `data-list-width` for the stylesheet. A CSS query container would do the same, but WebKit lays
// such a container out once before the rows it has just been given are styled: the body's content
// is short for that pass, the scroll position is cut down to it, and a list scrolled to its end
// (the rows near the end drawn in place of those before) stops rows short of its last entry.
import { useLayoutEffect, useState, type RefObject } from "react";

/** "narrow": date and size under the name; "narrower": of the row buttons only the menu. */
export type ListWidth = "wide" | "narrow" | "narrower";

/** Below these widths (in rem) the list is narrow, narrower. */
const NARROW_REM = 45;
const NARROWER_REM = 23.5;

/** The class of a list `width` px wide (its content box, the scroll bar excluded). */
export function listWidthClass(width: number, remPx: number): ListWidth {
  if (width < NARROWER_REM * remPx) return "narrower";
  if (width < NARROW_REM * remPx) return "narrow";
  return "wide";
}

/** The width class of `body`, kept up to date while it changes size. */
export function useListWidth(body: RefObject<HTMLElement | null>): ListWidth {
  const [width, setWidth] = useState<ListWidth>("wide");
  useLayoutEffect(() => {
    const element = body.current;
    if (element === null || typeof ResizeObserver === "undefined") return;
    const read = (contentWidth: number) => {
      if (contentWidth <= 0) return;
      const remPx = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
      setWidth(listWidthClass(contentWidth, remPx));
    };
    read(element.clientWidth - paddingX(element));
    const observer = new ResizeObserver((entries) => {
      const entry = entries.at(-1);
      if (entry !== undefined) read(entry.contentRect.width);
    });
    observer.observe(element);
    return () => {
      observer.disconnect();
    };
  }, [body]);
  return width;
}

function paddingX(element: HTMLElement): number {
  const style = getComputedStyle(element);
  return (parseFloat(style.paddingLeft) || 0) + (parseFloat(style.paddingRight) || 0);
}
