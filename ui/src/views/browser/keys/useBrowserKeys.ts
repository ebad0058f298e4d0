// The browser's keys and the system clipboard's paste, heard on the window. While something is
// open over the browser (a menu, a panel, a question) or any dialog is shown, only the keys that
// always act do (`keyAction` says which), and never from inside a dialog; a paste waits.
import type { RefObject } from "react";
import { useWindowEvent } from "../../../hooks/useWindowEvent";
import { isTextField, keyAction, type KeyAction } from "./keyMap";

export interface BrowserKeysOptions {
  /** Something is open over the browser (the quick filter aside). */
  held: boolean;
  quickFilterOpen: boolean;
  quickInput: RefObject<HTMLInputElement | null>;
  selected: number;
  trailLength: number;
  /** The browser's own clipboard holds entries: a paste is theirs. */
  clipboardFilled: boolean;
  canUndo: () => boolean | null;
  /** What each key does. */
  actions: Readonly<Record<KeyAction, () => void>>;
  /** Files pasted from the system clipboard (a file manager's copy). */
  onFilesPasted: (files: readonly File[]) => void;
  /** A paste without files: inside the host the copied files come as addresses. */
  onPasteWithoutFiles: () => void;
}

/** An open dialog; one closing (its exit animation running) is no longer counted. */
const DIALOG =
  '[role="dialog"]:not([data-state="closed"]), [role="alertdialog"]:not([data-state="closed"])';

/** Something is held over the browser, or a dialog of any owner is shown. */
function heldNow(held: boolean): boolean {
  return held || document.querySelector(DIALOG) !== null;
}

export function useBrowserKeys(options: BrowserKeysOptions): void {
  useWindowEvent("keydown", (event) => {
    if (event.defaultPrevented) return;
    const focus = document.activeElement;
    const action = keyAction(event, {
      inTextField: isTextField(focus),
      inDialog: focus instanceof Element && focus.closest(DIALOG) !== null,
      held: heldNow(options.held),
      inQuickFilterText: focus !== null && focus === options.quickInput.current,
      onButton: focus instanceof HTMLButtonElement,
      quickFilterOpen: options.quickFilterOpen,
      selected: options.selected,
      trailLength: options.trailLength,
      clipboardFilled: options.clipboardFilled,
      canUndo: options.canUndo(),
      canCreateFolder: true,
    });
    if (action === null) return;
    event.preventDefault();
    event.stopPropagation();
    options.actions[action]();
  });

  useWindowEvent("paste", (event) => {
    if (heldNow(options.held) || isTextField(document.activeElement)) return;
    if (options.clipboardFilled) return;
    const files = Array.from(event.clipboardData?.files ?? []);
    if (files.length > 0) {
      event.preventDefault();
      options.onFilesPasted(files);
      return;
    }
    options.onPasteWithoutFiles();
  });
}
