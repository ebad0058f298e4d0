// What the upload panel's tests share: fake timers in each test, a pending drawing let through,
// and the text the panel shows.
import { act } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { PANEL_DRAW_MS } from "./UploadPanel";

export function panelTimers(): void {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });
}

/** Long enough for a pending drawing: the rest of its interval, then a frame. */
export function settle(): void {
  act(() => {
    vi.advanceTimersByTime(PANEL_DRAW_MS);
    vi.advanceTimersToNextFrame();
  });
}

export function shown(): string | null {
  return document.querySelector(".upload-panel")?.textContent ?? null;
}
