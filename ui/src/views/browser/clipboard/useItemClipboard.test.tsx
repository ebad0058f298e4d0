import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { deferred, entry, isolateHookTests } from "../testSupport";
import { COPY_REFRESH_DELAYS_MS, useItemClipboard } from "./useItemClipboard";

isolateHookTests();

describe("useItemClipboard", () => {
  function clipboard(graph = { moveItem: vi.fn(), copyItem: vi.fn(), deleteItem: vi.fn() }) {
    const refresh = vi.fn();
    const recordMove = vi.fn();
    const notify = vi.fn();
    for (const call of Object.values(graph)) call.mockResolvedValue(undefined);
    const hook = renderHook(() =>
      useItemClipboard({
        graph,
        notify,
        libraryId: "d1",
        folderId: "target",
        folderName: "Destino",
        entries: [],
        refresh,
        recordMove,
      }),
    );
    return { ...hook, refresh, recordMove, graph, notify };
  }

  it("a paste of copies lists the folder again now and after each delay; a new paste cancels those", async () => {
    vi.useFakeTimers();
    const { result, refresh } = clipboard();
    act(() => {
      result.current.hold("copy", [entry("a")]);
    });
    await act(async () => {
      result.current.paste();
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(refresh).toHaveBeenCalledTimes(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(COPY_REFRESH_DELAYS_MS[0] ?? 0);
    });
    expect(refresh).toHaveBeenCalledTimes(2);
    await act(async () => {
      result.current.paste();
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(refresh).toHaveBeenCalledTimes(3);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(COPY_REFRESH_DELAYS_MS[0] ?? 0);
    });
    // The first paste's later refresh is gone; only the second paste's first one came.
    expect(refresh).toHaveBeenCalledTimes(4);
  });

  it("the browser going stops a paste: no further entry, no monitor read, nothing told", async () => {
    const copying = deferred<undefined>();
    const graph = { moveItem: vi.fn(), copyItem: vi.fn(), deleteItem: vi.fn() };
    const { result, unmount, refresh, notify } = clipboard(graph);
    const seen: AbortSignal[] = [];
    graph.copyItem.mockImplementation(
      (_drive: string, _id: string, _to: string, options: { signal?: AbortSignal }) => {
        if (options.signal !== undefined) seen.push(options.signal);
        return copying.promise;
      },
    );
    act(() => {
      result.current.hold("copy", [entry("a"), entry("b")]);
    });
    act(() => {
      result.current.paste();
    });
    await waitFor(() => {
      expect(graph.copyItem).toHaveBeenCalledTimes(1);
    });
    expect(seen[0]?.aborted).toBe(false);
    unmount();
    expect(seen[0]?.aborted).toBe(true);
    await act(async () => {
      copying.reject(new DOMException("The view went.", "AbortError"));
      await Promise.resolve();
    });
    expect(graph.copyItem).toHaveBeenCalledTimes(1);
    expect(refresh).not.toHaveBeenCalled();
    expect(notify.mock.calls.map(([title]) => title as string)).toEqual([
      "Itens copiados",
      "Colando itens...",
    ]);
  });

  it("a cut is emptied once pasted and its move kept for undo; a copy stays", async () => {
    const { result, recordMove } = clipboard();
    act(() => {
      result.current.hold("cut", [entry("a")]);
    });
    expect(result.current.filled).toBe(true);
    await act(async () => {
      result.current.paste();
      await Promise.resolve();
    });
    await waitFor(() => {
      expect(result.current.filled).toBe(false);
    });
    expect(recordMove).toHaveBeenCalledTimes(1);
    act(() => {
      result.current.hold("copy", [entry("b")]);
    });
    await act(async () => {
      result.current.paste();
      await Promise.resolve();
    });
    expect(result.current.filled).toBe(true);
  });
});
