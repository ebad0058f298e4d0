import { describe, expect, it } from "vitest";
import { memoryStore } from "../../../lib/storage";
import { FOLDER_VIEWS_KEY, folderViewOf, storeFolderView } from "./folderViews";

const stored = (store: ReturnType<typeof memoryStore>) =>
  JSON.parse(store.values.get(FOLDER_VIEWS_KEY) ?? "null") as unknown;

describe("folder view memory", () => {
  it("opens a grid folder in grid under a list default and forgets it when switched back", () => {
    const store = memoryStore();
    storeFolderView(store, "f1", { viewMode: "grid" }, "list");
    expect(stored(store)).toEqual({ f1: { viewMode: "grid" } });
    expect(folderViewOf(store, "f1", "list").viewMode).toBe("grid");
    expect(folderViewOf(store, "f2", "list").viewMode).toBe("list");

    storeFolderView(store, "f1", { viewMode: "list" }, "list");
    expect(store.values.has(FOLDER_VIEWS_KEY)).toBe(false);
  });

  it("keeps only the values that differ from the defaults", () => {
    const store = memoryStore();
    storeFolderView(store, "root", { sortKey: "modified", sortDir: "asc" }, "list");
    storeFolderView(store, "f1", { sortKey: "name", sortDir: "desc" }, "list");
    expect(stored(store)).toEqual({ root: { sortKey: "modified" }, f1: { sortDir: "desc" } });
    expect(folderViewOf(store, "root", "grid")).toEqual({
      viewMode: "grid",
      sort: { key: "modified", dir: "asc" },
    });
  });

  it("judges a kept view mode against the default in force when writing", () => {
    const store = memoryStore();
    storeFolderView(store, "f1", { viewMode: "grid" }, "list");
    // The default has become grid since: the next write of this folder drops the view mode.
    storeFolderView(store, "f1", { sortKey: "size", sortDir: "desc" }, "grid");
    expect(stored(store)).toEqual({ f1: { sortKey: "size", sortDir: "desc" } });
  });

  it.each([
    ["unparsable text", "{not json"],
    ["a list", "[1, 2]"],
    ["wrong values", JSON.stringify({ f1: { viewMode: "tiles", sortKey: "colour", sortDir: 1 } })],
  ])("reads %s as no preference", (_case, raw) => {
    const store = memoryStore({ [FOLDER_VIEWS_KEY]: raw });
    expect(folderViewOf(store, "f1", "list")).toEqual({
      viewMode: "list",
      sort: { key: "name", dir: "asc" },
    });
  });

  it("ignores a storage that refuses to write", () => {
    const store = {
      ...memoryStore(),
      setItem: () => {
        throw new Error("quota");
      },
    };
    expect(() => {
      storeFolderView(store, "f1", { viewMode: "grid" }, "list");
    }).not.toThrow();
  });
});
