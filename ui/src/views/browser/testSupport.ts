// What the tests of the browser's hooks share: an entry of library d1, a promise settled by
// hand, and each test run on its own (console errors the hooks log kept out, timers and spies
// put back after).
import { afterEach, beforeEach, vi } from "vitest";
import type { LibraryEntry } from "../../lib/graph";

export function entry(id: string, kind: "file" | "folder" = "file"): LibraryEntry {
  return { id, name: `${id}.txt`, kind, driveId: "d1", modified: "", size: "" } as LibraryEntry;
}

/** A promise with its resolve and reject at hand. */
export function deferred<T>() {
  let resolve: (value: T) => void = () => undefined;
  let reject: (error: unknown) => void = () => undefined;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export function isolateHookTests(): void {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
}
