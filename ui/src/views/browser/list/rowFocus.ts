// The keyboard focus of a long folder's rows. A row scrolled far off leaves the drawn window and
// the document with it: were it holding the focus, the focus would fall back to the page and
// the keys would start over from its top. Instead the list itself takes the focus while the row
// is away, and gives it back to the same control of the row when the row is drawn again.
import { useState, type RefObject } from "react";

/** What the rows tell the list: drawn, and about to leave the document. */
export interface RowFocus {
  drawn: (id: string) => void;
  leaving: (id: string) => void;
}

/** The controls of a row the focus can be on: the row itself first, then its own controls. */
function focusables(row: Element): Element[] {
  return [row, ...row.querySelectorAll("button, input, [tabindex]")];
}

function rowOf(list: HTMLElement, id: string): Element | null {
  return list.querySelector(`:scope > [data-entry-id="${CSS.escape(id)}"]`);
}

/** The list element `list` (focusable by script: `tabIndex` -1) keeps its rows' focus. */
export function useRowFocus(list: RefObject<HTMLElement | null>): RowFocus {
  const [focus] = useState(() => {
    /** The row away with the focus and which of its controls had it. */
    let away: { id: string; control: number } | null = null;
    return {
      leaving: (id: string) => {
        const element = list.current;
        const active = document.activeElement;
        const row = element === null ? null : rowOf(element, id);
        if (element === null || row === null || active === null || !row.contains(active)) return;
        away = { id, control: focusables(row).indexOf(active) };
        element.focus({ preventScroll: true });
      },
      drawn: (id: string) => {
        if (away?.id !== id) return;
        const element = list.current;
        const { control } = away;
        away = null;
        // The focus moved on meanwhile (a click, a key): it stays where it went.
        if (element === null || document.activeElement !== element) return;
        const row = rowOf(element, id);
        const target = row === null ? undefined : focusables(row)[control];
        if (target instanceof HTMLElement) target.focus({ preventScroll: true });
      },
    };
  });
  return focus;
}
