// A small menu at a point of the window (an entry's context menu or the menu
// under its menu button): closes on Escape, a press outside it or a lost focus.
import { Fragment, useEffect, useLayoutEffect, useRef } from "react";
import "./entryMenu.css";

export interface EntryMenuItem {
  label: string;
  disabled?: boolean;
  /** A line above the entry, starting a group of its own. */
  separatorBefore?: boolean;
  onSelect: () => void;
}

export interface EntryMenuProps {
  x: number;
  y: number;
  label: string;
  items: readonly EntryMenuItem[];
  onClose: () => void;
}

export function EntryMenu({ x, y, label, items, onClose }: EntryMenuProps) {
  const menu = useRef<HTMLDivElement>(null);

  // Near the window's right or bottom edge the menu opens towards the inside.
  useLayoutEffect(() => {
    const element = menu.current;
    if (element === null) return;
    const box = element.getBoundingClientRect();
    const margin = 8;
    const left = Math.max(margin, Math.min(x, window.innerWidth - box.width - margin));
    const top = Math.max(margin, Math.min(y, window.innerHeight - box.height - margin));
    element.style.left = `${String(left)}px`;
    element.style.top = `${String(top)}px`;
  }, [x, y]);

  useEffect(() => {
    menu.current?.querySelector<HTMLButtonElement>("button:not(:disabled)")?.focus();
    const outside = (event: Event) => {
      if (!(event.target instanceof Node) || !menu.current?.contains(event.target)) onClose();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("pointerdown", outside, true);
    window.addEventListener("keydown", key);
    window.addEventListener("blur", onClose);
    return () => {
      window.removeEventListener("pointerdown", outside, true);
      window.removeEventListener("keydown", key);
      window.removeEventListener("blur", onClose);
    };
  }, [onClose]);

  return (
    <div
      ref={menu}
      className="entry-menu"
      role="menu"
      aria-label={label}
      style={{ left: x, top: y }}
    >
      {items.map((item) => (
        <Fragment key={item.label}>
          {item.separatorBefore === true && (
            <div role="separator" className="entry-menu-separator" />
          )}
          <button
            type="button"
            role="menuitem"
            disabled={item.disabled}
            onClick={(event) => {
              event.stopPropagation();
              onClose();
              item.onSelect();
            }}
          >
            {item.label}
          </button>
        </Fragment>
      ))}
    </div>
  );
}
