import { afterEach, describe, expect, it, vi } from "vitest";
import type { LibraryEntry } from "../../../lib/graph";
import { isFolderEntry } from "../../../lib/items";
import { nextSort, sortEntries, sortMarker, type SortState } from "./entries";

function entry(name: string, extra: Partial<LibraryEntry> = {}): LibraryEntry {
  return {
    id: name,
    name,
    kind: "document",
    size: "—",
    modified: "—",
    driveId: "d1",
    isFavorite: false,
    ...extra,
  };
}

const names = (entries: LibraryEntry[]) => entries.map((e) => e.name);

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("sortEntries", () => {
  it.each<[string, SortState, string[]]>([
    ["name ascending", { key: "name", dir: "asc" }, ["Pasta", "apple", "Apple", "Doc 2", "Doc 10"]],
    [
      "name descending",
      { key: "name", dir: "desc" },
      ["Pasta", "Doc 10", "Doc 2", "apple", "Apple"],
    ],
  ])("orders by %s with folders first and digit runs as numbers", (_case, sort, expected) => {
    const entries = [
      entry("Doc 10"),
      entry("apple"),
      entry("Pasta", { kind: "folder" }),
      entry("Doc 2"),
      entry("Apple"),
    ];
    expect(names(sortEntries(entries, sort))).toEqual(expected);
  });

  it("ignores case and accents whatever the process's locale (WebKit's POSIX default under C.UTF-8)", async () => {
    // A collator asked for the default locale gets the POSIX one, as in a web view under LANG=C.
    const Native = Intl.Collator;
    class PosixDefault extends Native {
      constructor(locales?: string | string[], options?: Intl.CollatorOptions) {
        super(locales ?? "en-US-u-va-posix", options);
      }
    }
    vi.stubGlobal("Intl", { ...Intl, Collator: PosixDefault });
    vi.resetModules();
    const fresh = await import("./entries");
    const entries = [
      "notas.txt",
      "Texto.eml",
      "foto.jpg",
      "Área.txt",
      "Plano.docx",
      "arquivo.txt",
      "Apoio.txt",
    ];
    expect(
      names(
        fresh.sortEntries(
          entries.map((n) => entry(n)),
          { key: "name", dir: "asc" },
        ),
      ),
    ).toEqual([
      "Apoio.txt",
      "Área.txt",
      "arquivo.txt",
      "foto.jpg",
      "notas.txt",
      "Plano.docx",
      "Texto.eml",
    ]);
  });

  it("puts entries without a size with the empty ones, ordered by name, reversed whole when descending", () => {
    const entries = [
      entry("c", { sizeBytes: 10 }),
      entry("b"),
      entry("a", { sizeBytes: 0 }),
      entry("d", { sizeBytes: 5 }),
    ];
    expect(names(sortEntries(entries, { key: "size", dir: "asc" }))).toEqual(["a", "b", "d", "c"]);
    expect(names(sortEntries(entries, { key: "size", dir: "desc" }))).toEqual(["c", "d", "b", "a"]);
  });

  it("counts missing or unparsable dates as the oldest and keeps Graph's order for equal entries", () => {
    const entries = [
      entry("new", { modifiedDateTime: "2025-03-01T10:00:00Z" }),
      entry("broken", { modifiedDateTime: "not a date" }),
      entry("old", { modifiedDateTime: "2024-01-01T10:00:00Z" }),
      entry("none"),
      { ...entry("same"), id: "s1" },
      { ...entry("same"), id: "s2" },
    ];
    const sorted = sortEntries(entries, { key: "modified", dir: "desc" });
    expect(names(sorted)).toEqual(["new", "old", "same", "same", "none", "broken"]);
    expect(sorted.filter((e) => e.name === "same").map((e) => e.id)).toEqual(["s1", "s2"]);
  });

  it.each<[string, string[], SortState, string[]]>([
    [
      "in order",
      ["a", "Apple", "apple", "b"],
      { key: "name", dir: "asc" },
      ["a", "Apple", "apple", "b"],
    ],
    [
      "in order, asked descending",
      ["a", "Apple", "apple", "b"],
      { key: "name", dir: "desc" },
      ["b", "Apple", "apple", "a"],
    ],
    ["in reverse order", ["d", "c", "b", "a"], { key: "name", dir: "asc" }, ["a", "b", "c", "d"]],
    [
      "in reverse order with ties",
      ["b", "apple", "Apple", "a"],
      { key: "name", dir: "asc" },
      ["a", "apple", "Apple", "b"],
    ],
    ["nearly in order", ["a", "c", "b", "d"], { key: "name", dir: "asc" }, ["a", "b", "c", "d"]],
  ])(
    "orders a listing that comes %s, equal names in their given order",
    (_case, given, sort, expected) => {
      const entries = given.map((n) => entry(n));
      expect(names(sortEntries(entries, sort))).toEqual(expected);
      expect(names(entries)).toEqual(given);
    },
  );

  it("takes the older folder flags of entries from elsewhere as folders", () => {
    const foreign = [
      { ...entry("b-file") },
      { ...entry("z-type"), type: "folder" },
      { ...entry("y-flag"), is_folder: true },
      { ...entry("x-camel"), isFolder: true },
    ];
    expect(foreign.map(isFolderEntry)).toEqual([false, true, true, true]);
    expect(names(sortEntries(foreign, { key: "name", dir: "asc" }))).toEqual([
      "x-camel",
      "y-flag",
      "z-type",
      "b-file",
    ]);
  });
});

describe("nextSort and sortMarker", () => {
  it.each<[SortState, "name" | "modified" | "size", SortState]>([
    [{ key: "name", dir: "asc" }, "name", { key: "name", dir: "desc" }],
    [{ key: "size", dir: "desc" }, "size", { key: "size", dir: "asc" }],
    [{ key: "size", dir: "asc" }, "name", { key: "name", dir: "asc" }],
    [{ key: "name", dir: "asc" }, "modified", { key: "modified", dir: "desc" }],
    [{ key: "name", dir: "desc" }, "size", { key: "size", dir: "desc" }],
  ])("from %o a click on %s gives %o", (current, key, expected) => {
    expect(nextSort(current, key)).toEqual(expected);
  });

  it("marks only the active key", () => {
    expect(sortMarker({ key: "size", dir: "asc" }, "size")).toBe(" ▲");
    expect(sortMarker({ key: "size", dir: "desc" }, "size")).toBe(" ▼");
    expect(sortMarker({ key: "size", dir: "desc" }, "name")).toBe("");
  });
});
