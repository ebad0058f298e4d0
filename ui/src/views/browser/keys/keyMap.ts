// The library browser's keyboard shortcuts: which key, in which state, does what. One rule for
// what is open over the browser: the keys that always act (reload, new folder, select all, the
// quick filter, copy links) act unless the focus is in a dialog or a text field, whose own keys
// they then are; every other key waits while something is open over the browser or a dialog is
// shown. The quick filter, a bar inside the list, holds none of them; Esc is its own key.

export type KeyAction =
  | "closeQuickFilter"
  | "rename"
  | "delete"
  | "up"
  | "open"
  | "reload"
  | "newFolder"
  | "selectAll"
  | "quickFilter"
  | "copyLinks"
  | "cut"
  | "copy"
  | "paste"
  | "undo";

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/** The keys that act whatever is open over the browser. */
export const ALWAYS_KEYS: ReadonlySet<KeyAction> = new Set<KeyAction>([
  "reload",
  "newFolder",
  "selectAll",
  "quickFilter",
  "copyLinks",
]);

export interface KeyContext {
  /** The focus is in a text input, a text area or an editable element. */
  inTextField: boolean;
  /** The focus is inside a dialog: its keys are its own. */
  inDialog: boolean;
  /** A menu, a panel, a question or a dialog is open over the browser. */
  held: boolean;
  /** The focus is in the quick filter's own text field. */
  inQuickFilterText: boolean;
  onButton: boolean;
  quickFilterOpen: boolean;
  selected: number;
  trailLength: number;
  clipboardFilled: boolean;
  /** The undo list holds a move; null while the browser has no undo list. */
  canUndo: boolean | null;
  /** The browser has a new-folder dialog. */
  canCreateFolder: boolean;
}

/** What a key does in this state; null leaves it to the web view (or to what holds the focus). */
export function keyAction(press: KeyPress, context: KeyContext): KeyAction | null {
  if (context.inDialog) return null;
  const action = tableAction(press, context);
  if (action === null || ALWAYS_KEYS.has(action)) return action;
  return context.held ? null : action;
}

function tableAction(press: KeyPress, context: KeyContext): KeyAction | null {
  if (press.key === "Escape" && context.quickFilterOpen) {
    if (!context.inTextField || context.inQuickFilterText) return "closeQuickFilter";
    return null;
  }
  if (context.inTextField) return null;
  const ctrl = press.ctrlKey || press.metaKey;
  if (!ctrl) {
    if (press.altKey) return null;
    switch (press.key) {
      case "F2":
        return context.selected === 1 ? "rename" : null;
      case "Delete":
        return context.selected > 0 ? "delete" : null;
      case "Backspace":
        return context.trailLength > 1 ? "up" : null;
      case "Enter":
        return !context.onButton && context.selected === 1 ? "open" : null;
      case "F5":
        return "reload";
      default:
        return null;
    }
  }
  const letter = press.key.length === 1 ? press.key.toLowerCase() : "";
  // Shift changes only N (new folder), C and Z (left to the web view).
  if (press.shiftKey && letter === "n") return context.canCreateFolder ? "newFolder" : null;
  if (press.shiftKey && (letter === "c" || letter === "z")) return null;
  switch (letter) {
    case "a":
      return "selectAll";
    case "f":
      return "quickFilter";
    case "l":
      return "copyLinks";
    case "x":
      return context.selected > 0 ? "cut" : null;
    case "c":
      return context.selected > 0 ? "copy" : null;
    case "v":
      return context.clipboardFilled ? "paste" : null;
    case "z":
      return context.canUndo === true ? "undo" : null;
    default:
      return null;
  }
}

/** A text input, a text area or an editable element. */
export function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.closest('[contenteditable]:not([contenteditable="false"])') !== null) return true;
  if (target instanceof HTMLTextAreaElement) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return !["checkbox", "radio", "button", "submit", "reset", "file", "range", "color"].includes(
    target.type,
  );
}
