// The browser's keys and the system clipboard's paste, heard on the window. Whatever is open
// over the browser (a dialog, a menu, a panel) keeps its own keys; the quick filter does not.
import type { RefObject } from "react";
import { isTextField, keyAction, type KeyAction } from "./keyMap";
import { useWindowEvent } from "./useWindowEvent";

export interface BrowserKeysOptions {
  /** Something is open over the browser. */
  blocked: boolean;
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

export function useBrowserKeys(options: BrowserKeysOptions): void {
  useWindowEvent("keydown", (event) => {
    if (options.blocked || event.defaultPrevented) return;
    const focus = document.activeElement;
    const action = keyAction(event, {
      inTextField: isTextField(focus),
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
    if (options.blocked || isTextField(document.activeElement)) return;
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
