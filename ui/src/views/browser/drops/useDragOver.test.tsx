import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { entryMarkers } from "./dropTargets";
import { CURSOR_POLL_MS, useDragOver } from "./useDragOver";

function boxed(element: Element, top: number, bottom: number): void {
  element.getBoundingClientRect = () =>
    ({
      left: 0,
      right: 400,
      top,
      bottom,
      x: 0,
      y: top,
      width: 400,
      height: bottom - top,
    }) as DOMRect;
}

// A list area 100..500 holding one folder row at 100..140.
function listArea(): HTMLDivElement {
  const area = document.createElement("div");
  boxed(area, 100, 500);
  const row = document.createElement("li");
  for (const [name, value] of Object.entries(entryMarkers("f1", true)))
    row.setAttribute(name, value);
  boxed(row, 100, 140);
  area.append(row);
  document.body.append(area);
  return area;
}

function setup(pollCursor: (() => Promise<unknown>) | null) {
  const area = { current: listArea() };
  return renderHook(() => useDragOver({ listArea: area, pollCursor }));
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

async function tick(ms = CURSOR_POLL_MS) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe("the drag-over state", () => {
  it("follows the pointer's folder, keeps dragged folders out and clears to idle", () => {
    const { result } = setup(null);
    act(() => {
      result.current.startDrag("internal", { id: "f1", ids: ["f1"] });
    });
    act(() => {
      result.current.pointerAt(10, 120);
    });
    expect(result.current.state).toMatchObject({ dragging: true, source: "internal" });
    expect(result.current.state.hoveredFolderId).toBeNull();
    act(() => {
      result.current.startDrag("external");
      result.current.pointerAt(10, 120);
    });
    expect(result.current.state.hoveredFolderId).toBe("f1");
    act(() => {
      result.current.clearDragState();
    });
    expect(result.current.state).toEqual({
      dragging: false,
      source: "none",
      draggedId: null,
      draggedIds: [],
      hoveredFolderId: null,
    });
    expect(result.current.lastPointer()).toBeNull();
  });

  it("scrolls the list area every frame while the pointer is near its edge", async () => {
    const { result } = setup(null);
    const area = document.body.firstElementChild as HTMLDivElement;
    area.scrollTop = 500;
    act(() => {
      result.current.startDrag("internal", { id: "x", ids: ["x"] });
      result.current.pointerAt(10, 110);
    });
    await tick(16 * 3);
    // jsdom keeps scrollTop as set; 10 px below the top edge means 20 px up per frame.
    expect(area.scrollTop).toBeLessThan(500);
    expect((500 - area.scrollTop) % 20).toBe(0);
    act(() => {
      result.current.clearDragState();
    });
    const after = area.scrollTop;
    await tick(16 * 3);
    expect(area.scrollTop).toBe(after);
  });
});

describe("the cursor poll", () => {
  it("asks the host every 33 ms while desktop files are dragged, one call at a time", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const poll = vi.fn(
      () =>
        new Promise<unknown>((resolve) => {
          answer = resolve;
        }),
    );
    const { result } = setup(poll);
    act(() => {
      result.current.startDrag("external");
    });
    await tick();
    expect(poll).toHaveBeenCalledTimes(1);
    await tick(CURSOR_POLL_MS * 3);
    expect(poll).toHaveBeenCalledTimes(1);
    await act(async () => {
      answer({ x: 10, y: 120 });
      await Promise.resolve();
    });
    expect(result.current.state.hoveredFolderId).toBe("f1");
    expect(result.current.lastPointer()).toEqual({ x: 10, y: 120 });
    await tick();
    expect(poll).toHaveBeenCalledTimes(2);
    // Outside the list area the hovered folder is cleared; an answer without numbers changes nothing.
    await act(async () => {
      answer({ x: 10, y: 20 });
      await Promise.resolve();
    });
    expect(result.current.state.hoveredFolderId).toBeNull();
    await tick();
    await act(async () => {
      answer(null);
      await Promise.resolve();
    });
    expect(result.current.state.dragging).toBe(true);
    act(() => {
      result.current.clearDragState();
    });
    const calls = poll.mock.calls.length;
    await tick(CURSOR_POLL_MS * 4);
    expect(poll).toHaveBeenCalledTimes(calls);
  });

  it("rests while native hover events are fresh and never runs for a drag of entries", async () => {
    const poll = vi.fn(() => Promise.resolve({ x: 10, y: 120 }));
    const { result } = setup(poll);
    act(() => {
      result.current.startDrag("external");
      result.current.noteNativeHover();
    });
    await tick(100);
    expect(poll).not.toHaveBeenCalled();
    await tick(60);
    expect(poll).toHaveBeenCalled();

    const internal = vi.fn(() => Promise.resolve(null));
    const second = setup(internal);
    act(() => {
      second.result.current.startDrag("internal", { id: "a", ids: ["a"] });
    });
    await tick(CURSOR_POLL_MS * 3);
    expect(internal).not.toHaveBeenCalled();
  });
});
