import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { countOpenModal } from "../../components/ui/openModals";
import { isolateHookTests } from "./testSupport";
import { useBrowserOverlay, type OverlayHolds } from "./useBrowserOverlay";

isolateHookTests();

const NONE: OverlayHolds = {
  quickFilterOpen: false,
  panelOpen: false,
  newMenuOpen: false,
  menuOrPreviewOpen: false,
};

function mount(holds: OverlayHolds) {
  const clearDragState = vi.fn();
  const hook = renderHook((current: OverlayHolds) => useBrowserOverlay(current, clearDragState), {
    initialProps: holds,
  });
  return { ...hook, clearDragState };
}

describe("useBrowserOverlay", () => {
  it.each<keyof OverlayHolds>(["quickFilterOpen", "panelOpen", "newMenuOpen", "menuOrPreviewOpen"])(
    "holds the browser while %s, and ends a drag when it starts to",
    (hold) => {
      const { result, rerender, clearDragState } = mount(NONE);
      expect(result.current.overlay).toBe(false);
      expect(result.current.overlayNow()).toBe(false);
      expect(clearDragState).not.toHaveBeenCalled();
      rerender({ ...NONE, [hold]: true });
      expect(result.current.overlay).toBe(true);
      expect(result.current.overlayNow()).toBe(true);
      expect(clearDragState).toHaveBeenCalledTimes(1);
      rerender(NONE);
      expect(result.current.overlay).toBe(false);
      expect(clearDragState).toHaveBeenCalledTimes(1);
    },
  );

  it("counts a dialog on the shared modal at once, before the browser draws again", () => {
    const { result, clearDragState } = mount(NONE);
    const { overlayNow } = result.current;
    let uncount: () => void = () => undefined;
    act(() => {
      uncount = countOpenModal();
      // Inside act the browser has not drawn again yet: the handler that runs now must see it.
      expect(overlayNow()).toBe(true);
      expect(result.current.overlay).toBe(false);
    });
    expect(result.current.overlay).toBe(true);
    expect(clearDragState).toHaveBeenCalledTimes(1);
    act(() => {
      uncount();
    });
    expect(result.current.overlay).toBe(false);
  });
});
