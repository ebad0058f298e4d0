import { fireEvent } from "@testing-library/react";

/**
 * Drags an entry's row with the pointer and releases it over `target` (`null`: over no row), as a
 * browser does: press on the row, move past the drag threshold, release, then the click a browser
 * sends where the drag ends. jsdom has no layout, so `document.elementFromPoint` answers `target`
 * for the drag's length and is put back afterwards.
 */
export function dragWithPointer(source: Element, target: Element | null): void {
  const under = Object.getOwnPropertyDescriptor(document, "elementFromPoint");
  document.elementFromPoint = () => target;
  try {
    fireEvent.pointerDown(source.querySelector(".entry-size") as Element, {
      button: 0,
      clientX: 100,
      clientY: 100,
    });
    fireEvent.pointerMove(window, { clientX: 120, clientY: 120 });
    fireEvent.pointerUp(window, { clientX: 120, clientY: 120 });
    if (target !== null) fireEvent.click(target);
  } finally {
    if (under === undefined) {
      // @ts-expect-error -- the stand-in set above; jsdom has none of its own
      delete document.elementFromPoint;
    } else {
      Object.defineProperty(document, "elementFromPoint", under);
    }
  }
}
