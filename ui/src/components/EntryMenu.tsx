// A small menu at a point of the window (an entry's context menu or the menu under its menu
// button), on the UI library's dropdown menu: arrow keys, Home and End, typeahead, Escape.
// It opens with its first entry focused, flips inward at the window's edges, closes on a press
// outside it or a lost window focus, and gives the focus back to where it was. It is not
// modal: the page behind it keeps its pointer. A chosen entry gives the focus back before it
// runs, so a dialog it opens takes the focus from there and returns it there when it closes.
import * as Menu from "@radix-ui/react-dropdown-menu";
import { Fragment, useEffect, useRef, useState } from "react";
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

/** The room kept between the menu and the window's edges. */
const EDGE_MARGIN = 8;

export function EntryMenu({ x, y, label, items, onClose }: EntryMenuProps) {
  const [opener] = useState(() => document.activeElement);
  const content = useRef<HTMLDivElement>(null);
  const giveFocusBack = () => {
    if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
  };
  // After the menu took the focus, its first entry has it, as the arrow keys go from there.
  useEffect(() => {
    content.current?.querySelector<HTMLElement>("[role=menuitem]:not([data-disabled])")?.focus();
  }, []);
  useEffect(() => {
    window.addEventListener("blur", onClose);
    return () => {
      window.removeEventListener("blur", onClose);
    };
  }, [onClose]);

  return (
    <Menu.Root
      open
      modal={false}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <Menu.Trigger asChild>
        <span
          className="entry-menu-anchor"
          aria-hidden="true"
          tabIndex={-1}
          style={{ left: x, top: y }}
        />
      </Menu.Trigger>
      <Menu.Content
        ref={content}
        className="entry-menu"
        aria-label={label}
        aria-labelledby={undefined}
        side="bottom"
        align="start"
        sideOffset={0}
        collisionPadding={EDGE_MARGIN}
        loop
        onCloseAutoFocus={(event) => {
          event.preventDefault();
          // Only a focus the menu took with it is given back: one a dialog opened by the chosen
          // entry holds, or a press outside the menu moved, stays where it is.
          const focused = document.activeElement;
          if (focused === null || focused === document.body || content.current?.contains(focused)) {
            giveFocusBack();
          }
        }}
      >
        {items.map((item) => (
          <Fragment key={item.label}>
            {item.separatorBefore === true && <Menu.Separator className="entry-menu-separator" />}
            <Menu.Item
              asChild
              disabled={item.disabled}
              onSelect={() => {
                giveFocusBack();
                item.onSelect();
              }}
            >
              <button type="button" disabled={item.disabled}>
                {item.label}
              </button>
            </Menu.Item>
          </Fragment>
        ))}
      </Menu.Content>
    </Menu.Root>
  );
}
