import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LibraryEntry } from "../../../lib/graph";
import { SEARCH_FAILED, useGraphSearch, type SearchDriveItems } from "./useGraphSearch";

function hit(name: string): LibraryEntry {
  return { id: name, name, kind: "file", driveId: "d1", modified: "", size: "" } as LibraryEntry;
}

interface Inputs {
  start: string | null;
  query: string;
  refresh: number;
}

/** Each query answers after its own delay, or fails when it starts with "!". */
const DELAYS: Record<string, number> = { a: 500, ab: 100, abc: 300, "!x": 50 };

let search: ReturnType<typeof vi.fn<SearchDriveItems>>;

beforeEach(() => {
  vi.useFakeTimers();
  search = vi.fn<SearchDriveItems>(
    (_drive, folder, query) =>
      new Promise((resolve, reject) => {
        setTimeout(() => {
          if (query.startsWith("!")) reject(new Error("boom"));
          else resolve([hit(`${folder}:${query}`)]);
        }, DELAYS[query] ?? 10);
      }),
  );
});

afterEach(() => {
  vi.useRealTimers();
});

function mount(initial: Inputs) {
  const onFailure = vi.fn();
  const hook = renderHook(
    ({ start, query, refresh }: Inputs) =>
      useGraphSearch(search, "d1", start, query, refresh, onFailure),
    { initialProps: initial },
  );
  return { ...hook, onFailure };
}

const names = (results: readonly LibraryEntry[]) => results.map((r) => r.name);

describe("useGraphSearch", () => {
  it("asks for 1000 items and keeps only the newest search's results", async () => {
    const { result, rerender } = mount({ start: "root", query: "a", refresh: 0 });
    expect(result.current).toMatchObject({ active: true, searching: true, results: [] });
    rerender({ start: "root", query: "ab", refresh: 0 });
    rerender({ start: "root", query: "abc", refresh: 0 });
    expect(search).toHaveBeenLastCalledWith("d1", "root", "abc", { maxItems: 1000 });

    // "ab" answers first, then "abc", then "a": only "abc" is ever shown.
    await act(() => vi.advanceTimersByTimeAsync(150));
    expect(result.current).toMatchObject({ searching: true, results: [] });
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(names(result.current.results)).toEqual(["root:abc"]);
    expect(result.current.searching).toBe(false);
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(names(result.current.results)).toEqual(["root:abc"]);
  });

  it("a failure shows the error and no results; the refresh counter runs it again", async () => {
    const { result, rerender, onFailure } = mount({ start: "f1", query: "!x", refresh: 0 });
    await act(() => vi.advanceTimersByTimeAsync(60));
    expect(result.current).toMatchObject({ searching: false, error: SEARCH_FAILED, results: [] });
    expect(onFailure).toHaveBeenCalledTimes(1);

    rerender({ start: "f1", query: "!x", refresh: 1 });
    expect(result.current).toMatchObject({ searching: true, error: null });
    expect(search).toHaveBeenCalledTimes(2);
  });

  it("a failure of an older search is dropped", async () => {
    const { result, rerender, onFailure } = mount({ start: "root", query: "!x", refresh: 0 });
    rerender({ start: "root", query: "a", refresh: 0 });
    await act(() => vi.advanceTimersByTimeAsync(600));
    expect(onFailure).not.toHaveBeenCalled();
    expect(result.current).toMatchObject({ error: null, results: [hit("root:a")] });
  });

  it("a result equal to the one shown keeps its object; a changed one is shown anew", async () => {
    const answers = [
      [hit("a"), hit("b")],
      [hit("a"), { ...hit("b"), parentPath: "Lote 01" }],
    ];
    search.mockImplementation(() => Promise.resolve(answers.shift() ?? []));
    const { result, rerender } = mount({ start: "root", query: "x", refresh: 0 });
    await act(() => vi.advanceTimersByTimeAsync(0));
    const [a, b] = result.current.results;

    rerender({ start: "root", query: "x", refresh: 1 });
    await act(() => vi.advanceTimersByTimeAsync(0));
    const [a2, b2] = result.current.results;
    expect(a2).toBe(a);
    expect(b2).not.toBe(b);
    expect(b2?.parentPath).toBe("Lote 01");
  });

  it("leaving the mode empties the results and drops the pending one", async () => {
    const { result, rerender } = mount({ start: "root", query: "ab", refresh: 0 });
    await act(() => vi.advanceTimersByTimeAsync(150));
    expect(names(result.current.results)).toEqual(["root:ab"]);

    rerender({ start: "root", query: "a", refresh: 0 });
    rerender({ start: null, query: "a", refresh: 0 });
    expect(result.current).toEqual({ active: false, results: [], searching: false, error: null });
    await act(() => vi.advanceTimersByTimeAsync(600));
    expect(result.current.results).toEqual([]);
    expect(search).toHaveBeenCalledTimes(2);
  });
});
