// The browser's concern hooks on their own: the folder loads and their order, the quick
// filter, the per-folder view, the item clipboard, the hover card, the keys and the dialogs.
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { GraphApiError, type LibraryEntry } from "../../lib/graph";
import { useBrowserDialog } from "./actions/browserDialogs";
import { COPY_REFRESH_DELAYS_MS, useItemClipboard } from "./clipboard/useItemClipboard";
import { useFolderView } from "./folderView/useFolderView";
import { HOVER_DELAY_MS } from "./hoverCard/hoverCard";
import { useHoverCard } from "./hoverCard/useHoverCard";
import type { KeyAction } from "./keys/keyMap";
import { useBrowserKeys, type BrowserKeysOptions } from "./keys/useBrowserKeys";
import type { FolderAction } from "./navigation/state";
import { LOAD_FAILED, useFolderLoading } from "./navigation/useFolderLoading";
import { useQuickFilter } from "./search/useQuickFilter";

function entry(id: string, kind: "file" | "folder" = "file"): LibraryEntry {
  return { id, name: `${id}.txt`, kind, driveId: "d1", modified: "", size: "" } as LibraryEntry;
}

/** A promise with its resolve and reject at hand. */
function deferred<T>() {
  let resolve: (value: T) => void = () => undefined;
  let reject: (error: unknown) => void = () => undefined;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("useFolderLoading", () => {
  function loader(listings: Record<string, ReturnType<typeof deferred<LibraryEntry[]>>[]>) {
    const actions: FolderAction[] = [];
    const graph = {
      getItem: vi.fn(() => Promise.resolve({ id: "x", name: "X" })),
      listDriveItems: vi.fn((_drive: string, folder?: string) => {
        const id = folder ?? "root";
        const next = listings[id]?.shift();
        if (next === undefined) throw new Error(`no listing for ${id}`);
        return next.promise;
      }),
    };
    const { result } = renderHook(() =>
      useFolderLoading(graph, "d1", (action) => {
        actions.push(action);
      }),
    );
    return { actions, graph, loading: result };
  }

  it("applies only the newest load of a folder; each folder's load answers for its own folder", async () => {
    const first = deferred<LibraryEntry[]>();
    const again = deferred<LibraryEntry[]>();
    const other = deferred<LibraryEntry[]>();
    const { actions, loading } = loader({ a: [first, again], b: [other] });
    const loads = [
      loading.current.loadFolder("a"),
      loading.current.loadFolder("a"),
      loading.current.loadFolder("b"),
    ];
    expect(loading.current.isLoading("a")).toBe(true);
    again.resolve([entry("in-a-now")]);
    first.resolve([entry("in-a-before")]);
    other.resolve([entry("in-b")]);
    await Promise.all(loads);
    // Which of them shows is the folder state's choice: the one of the folder shown.
    const loaded = actions.flatMap((action) =>
      action.type === "loaded"
        ? [`${action.folderId}: ${action.entries.map((e) => e.id).join()}`]
        : [],
    );
    expect(loaded).toEqual(["a: in-a-now", "b: in-b"]);
    expect(actions.filter((action) => action.type === "loadEnded")).toHaveLength(2);
    expect(loading.current.isLoading("a")).toBe(false);
  });

  it("drops every running load when asked, so that nothing of it applies", async () => {
    const a = deferred<LibraryEntry[]>();
    const { actions, loading } = loader({ a: [a] });
    const load = loading.current.loadFolder("a");
    loading.current.dropPendingLoads();
    a.resolve([entry("late")]);
    await load;
    expect(actions.map((action) => action.type)).toEqual(["loadStarted"]);
  });

  it.each([
    ["a folder that is gone shows the root", true, "fellBackToRoot"],
    ["a root that fails too is a failure", false, "loadFailed"],
  ])("%s", async (_name, rootAnswers, expected) => {
    const gone = deferred<LibraryEntry[]>();
    const root = deferred<LibraryEntry[]>();
    const { actions, loading } = loader({ gone: [gone], root: [root] });
    const load = loading.current.loadFolder("gone");
    gone.reject(new GraphApiError("gone", 404, "itemNotFound", undefined));
    await waitFor(() => {
      expect(actions.some((action) => action.type === "loadStarted")).toBe(true);
    });
    if (rootAnswers) root.resolve([entry("top")]);
    else root.reject(new Error("offline"));
    await load;
    const types = actions.map((action) => action.type);
    expect(types).toContain(expected);
    if (expected === "loadFailed") {
      expect(actions).toContainEqual({
        type: "loadFailed",
        driveId: "d1",
        folderId: "gone",
        message: LOAD_FAILED,
      });
    }
    // The load ends for the folder shown after it: the root when it fell back to it.
    expect(actions.at(-1)).toEqual({
      type: "loadEnded",
      driveId: "d1",
      folderId: rootAnswers ? "root" : "gone",
    });
  });
});

describe("useQuickFilter", () => {
  it("keeps its kind and order in another folder but drops its text; closing drops the text", () => {
    const { result, rerender } = renderHook(({ folder }) => useQuickFilter(folder, false), {
      initialProps: { folder: "d1:a" },
    });
    act(() => {
      result.current.open();
      result.current.change({ text: "rel", kind: "files", recentFirst: true });
    });
    rerender({ folder: "d1:b" });
    expect(result.current.filter).toEqual({
      open: true,
      text: "",
      kind: "files",
      recentFirst: true,
    });
    act(() => {
      result.current.change({ text: "x" });
      result.current.close();
    });
    expect(result.current.filter).toMatchObject({ open: false, text: "", kind: "files" });
  });
});

describe("useFolderView", () => {
  it("reads each folder's own view when the browser comes to it and writes the user's changes", () => {
    const { result, rerender } = renderHook(
      ({ folder }) => useFolderView(`d1:${folder}`, folder, "list"),
      { initialProps: { folder: "a" } },
    );
    act(() => {
      result.current.changeViewMode("grid");
    });
    act(() => {
      result.current.changeSort("size");
    });
    rerender({ folder: "b" });
    expect(result.current.viewMode).toBe("list");
    rerender({ folder: "a" });
    expect(result.current.viewMode).toBe("grid");
    expect(result.current.sort.key).toBe("size");
  });
});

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

describe("useBrowserDialog", () => {
  it("holds one dialog; closing another kind leaves the open one", () => {
    const { result } = renderHook(() => useBrowserDialog());
    act(() => {
      result.current.open({ kind: "delete", targets: [entry("a")] });
    });
    act(() => {
      result.current.close("menu");
    });
    expect(result.current.dialog?.kind).toBe("delete");
    act(() => {
      result.current.close("delete");
    });
    expect(result.current.dialog).toBeNull();
  });
});
