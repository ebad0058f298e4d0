import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { isolateHookTests } from "../testSupport";
import type { KeyAction } from "./keyMap";
import { useBrowserKeys, type BrowserKeysOptions } from "./useBrowserKeys";

isolateHookTests();

describe("useBrowserKeys", () => {
  function keys(overrides: Partial<BrowserKeysOptions> = {}) {
    const ran: KeyAction[] = [];
    const actions = new Proxy({} as Record<KeyAction, () => void>, {
      get: (_target, name) => () => {
        ran.push(name as KeyAction);
      },
    });
    const pasted = { files: vi.fn(), addresses: vi.fn() };
    const { unmount } = renderHook(() => {
      useBrowserKeys({
        held: false,
        quickFilterOpen: false,
        quickInput: { current: null },
        selected: 1,
        trailLength: 2,
        clipboardFilled: false,
        canUndo: () => false,
        actions,
        onFilesPasted: pasted.files,
        onPasteWithoutFiles: pasted.addresses,
        ...overrides,
      });
    });
    return { ran, pasted, unmount };
  }
  const press = (key: string, more: KeyboardEventInit = {}) => {
    const event = new KeyboardEvent("keydown", { key, cancelable: true, ...more });
    window.dispatchEvent(event);
    return event;
  };
  const paste = (files: File[]) => {
    const event = new Event("paste", { cancelable: true });
    Object.assign(event, { clipboardData: { files } });
    window.dispatchEvent(event);
  };

  it("runs a key's action and takes the key; while something is open over the browser only the keys that always act", () => {
    const open = keys();
    expect(press("F2").defaultPrevented).toBe(true);
    expect(open.ran).toEqual(["rename"]);
    open.unmount();
    const held = keys({ held: true });
    expect(press("F2").defaultPrevented).toBe(false);
    expect(press("F5").defaultPrevented).toBe(true);
    expect(held.ran).toEqual(["reload"]);
  });

  it("uploads pasted files, or asks for copied addresses, unless the browser's own clipboard holds entries", () => {
    const free = keys();
    paste([new File(["a"], "a.txt")]);
    paste([]);
    expect(free.pasted.files).toHaveBeenCalledTimes(1);
    expect(free.pasted.addresses).toHaveBeenCalledTimes(1);
    free.unmount();
    const held = keys({ clipboardFilled: true });
    paste([new File(["a"], "a.txt")]);
    expect(held.pasted.files).not.toHaveBeenCalled();
  });
});
