import { describe, expect, it } from "vitest";
import { isTextField, keyAction, type KeyContext, type KeyPress } from "./keyMap";

const IDLE: KeyContext = {
  inTextField: false,
  inDialog: false,
  held: false,
  inQuickFilterText: false,
  onButton: false,
  quickFilterOpen: false,
  selected: 0,
  trailLength: 1,
  clipboardFilled: false,
  canUndo: false,
  canCreateFolder: true,
};

/** "Ctrl+Shift+x" style names. */
function press(name: string): KeyPress {
  const parts = name.split("+");
  const key = parts.at(-1) ?? "";
  return {
    key,
    ctrlKey: parts.includes("Ctrl"),
    metaKey: parts.includes("Cmd"),
    shiftKey: parts.includes("Shift"),
    altKey: parts.includes("Alt"),
  };
}

describe("keyAction", () => {
  it.each<[string, Partial<KeyContext>, string | null]>([
    ["Escape", { quickFilterOpen: true }, "closeQuickFilter"],
    [
      "Escape",
      { quickFilterOpen: true, inTextField: true, inQuickFilterText: true },
      "closeQuickFilter",
    ],
    ["Escape", { quickFilterOpen: true, inTextField: true }, null],
    ["Escape", {}, null],
    ["F2", { selected: 1 }, "rename"],
    ["F2", { selected: 2 }, null],
    ["Delete", { selected: 2 }, "delete"],
    ["Delete", {}, null],
    ["Backspace", { trailLength: 2 }, "up"],
    ["Backspace", { trailLength: 1 }, null],
    ["Backspace", { trailLength: 3, inTextField: true }, null],
    ["Enter", { selected: 1 }, "open"],
    ["Enter", { selected: 1, onButton: true }, null],
    ["Enter", { selected: 2 }, null],
    ["F5", {}, "reload"],
    ["F5", { inTextField: true }, null],
    ["Ctrl+Shift+N", {}, "newFolder"],
    ["Ctrl+Shift+N", { canCreateFolder: false }, null],
    ["Ctrl+a", {}, "selectAll"],
    ["Ctrl+A", {}, "selectAll"],
    ["Ctrl+a", { inTextField: true }, null],
    ["Cmd+f", {}, "quickFilter"],
    ["Ctrl+f", { quickFilterOpen: true, inTextField: true, inQuickFilterText: true }, null],
    ["Ctrl+l", {}, "copyLinks"],
    ["Ctrl+x", { selected: 1 }, "cut"],
    ["Ctrl+x", {}, null],
    ["Ctrl+c", { selected: 3 }, "copy"],
    ["Ctrl+Shift+C", { selected: 3 }, null],
    ["Ctrl+c", {}, null],
    ["Ctrl+v", { clipboardFilled: true }, "paste"],
    ["Ctrl+v", {}, null],
    ["Ctrl+v", { clipboardFilled: true, inTextField: true }, null],
    ["Ctrl+z", { canUndo: true }, "undo"],
    ["Ctrl+Shift+Z", { canUndo: true }, null],
    ["Ctrl+z", {}, null],
    ["Ctrl+z", { canUndo: null }, null],
    ["Alt+F2", { selected: 1 }, null],
    // Something open over the browser: the keys the table says always act, act; the rest wait.
    ["F5", { held: true }, "reload"],
    ["Ctrl+a", { held: true }, "selectAll"],
    ["Ctrl+l", { held: true }, "copyLinks"],
    ["Ctrl+Shift+N", { held: true }, "newFolder"],
    ["Ctrl+f", { held: true }, "quickFilter"],
    ["Delete", { held: true, selected: 1 }, null],
    ["F2", { held: true, selected: 1 }, null],
    ["Enter", { held: true, selected: 1 }, null],
    ["Backspace", { held: true, trailLength: 2 }, null],
    ["Ctrl+c", { held: true, selected: 1 }, null],
    ["Ctrl+v", { held: true, clipboardFilled: true }, null],
    ["Ctrl+z", { held: true, canUndo: true }, null],
    // The focus in a dialog: its keys are its own, always keys too.
    ["F5", { inDialog: true }, null],
    ["Ctrl+a", { inDialog: true }, null],
    ["Escape", { inDialog: true, quickFilterOpen: true }, null],
    ["a", {}, null],
  ])("%s with %o: %s", (name, context, action) => {
    expect(keyAction(press(name), { ...IDLE, ...context })).toBe(action);
  });
});

describe("isTextField", () => {
  it.each<[string, string, boolean]>([
    ["a text input", '<input type="text">', true],
    ["an input without a type", "<input>", true],
    ["a search input", '<input type="search">', true],
    ["a checkbox", '<input type="checkbox">', false],
    ["a text area", "<textarea></textarea>", true],
    ["inside an editable element", '<div contenteditable="true"><span>x</span></div>', true],
    ["an element made not editable", '<div contenteditable="false"><span>x</span></div>', false],
    ["a button", "<button>x</button>", false],
  ])("%s", (_, html, expected) => {
    const holder = document.createElement("div");
    holder.innerHTML = html;
    const element = holder.querySelector("span") ?? holder.firstElementChild;
    expect(isTextField(element)).toBe(expected);
  });
});
