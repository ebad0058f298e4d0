// The folder loads and their order: only the newest load of the folder shown applies.
import { renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { GraphApiError, type LibraryEntry } from "../../../lib/graph";
import { deferred, entry, isolateHookTests } from "../testSupport";
import type { FolderAction } from "./state";
import { LOAD_FAILED, useFolderLoading } from "./useFolderLoading";

isolateHookTests();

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
