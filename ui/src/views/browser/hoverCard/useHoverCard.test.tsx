import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { entry, isolateHookTests } from "../testSupport";
import { HOVER_DELAY_MS } from "./hoverCard";
import { useHoverCard } from "./useHoverCard";

isolateHookTests();

describe("useHoverCard", () => {
  it("shows a file's card when the pointer stayed its time, never a folder's nor under an overlay", () => {
    vi.useFakeTimers();
    let overlay = false;
    const { result, rerender } = renderHook(
      ({ folder, shown }) => useHoverCard(folder, shown, () => overlay),
      { initialProps: { folder: "d1:a", shown: false } },
    );
    act(() => {
      result.current.pointerOver(entry("dir", "folder"), 1, 1);
      result.current.pointerOver(entry("f"), 10, 20);
      vi.advanceTimersByTime(HOVER_DELAY_MS - 1);
    });
    expect(result.current.card).toBeNull();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(result.current.card).toMatchObject({ entry: { id: "f" }, x: 10, y: 20 });
    overlay = true;
    rerender({ folder: "d1:a", shown: true });
    expect(result.current.card).toBeNull();
  });

  it("another folder forgets the entry under the pointer: its timer shows nothing", () => {
    vi.useFakeTimers();
    const { result, rerender } = renderHook(
      ({ folder }) => useHoverCard(folder, false, () => false),
      { initialProps: { folder: "d1:a" } },
    );
    act(() => {
      result.current.pointerOver(entry("f"), 10, 20);
    });
    rerender({ folder: "d1:b" });
    act(() => {
      vi.advanceTimersByTime(HOVER_DELAY_MS);
    });
    expect(result.current.card).toBeNull();
  });
});
