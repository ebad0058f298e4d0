import { describe, expect, it } from "vitest";
import type { LibraryEntry } from "../../../lib/graph";
import { DEFAULT_SORT } from "../folderView/entries";
import {
  CLOSED_QUICK_FILTER,
  FILE_TYPE_EXTENSIONS,
  folderResultPath,
  graphQuery,
  graphSearchStart,
  resultPathLine,
  visibleEntries,
  type QuickFilter,
} from "./search";

function entry(name: string, more: Partial<LibraryEntry> = {}): LibraryEntry {
  return {
    id: `id-${name}`,
    name,
    kind: "file",
    driveId: "d1",
    modified: "",
    size: "",
    ...more,
  } as LibraryEntry;
}

const folder = (name: string, more: Partial<LibraryEntry> = {}) =>
  entry(name, { kind: "folder", ...more });

describe("graphQuery", () => {
  it.each([
    ["the trimmed text wins over the type", "  relat ", "excel", "relat"],
    ["blank text and no type", "   ", "all", ""],
    ["folders have no extension list", "", "folder", ""],
    ["an unknown type", "", "toString", ""],
    ["one extension", "", "pdf", "filetype:pdf"],
    [
      "excel in table order",
      "",
      "excel",
      "filetype:xls OR filetype:xlsx OR filetype:xlsm OR filetype:xlsb OR filetype:xlt OR filetype:xltx OR filetype:xltm OR filetype:xlam OR filetype:csv",
    ],
  ])("%s", (_, text, type, query) => {
    expect(graphQuery(text, type)).toBe(query);
  });

  it("lists every extension of every type, the word query beginning with doc, docx, docm", () => {
    for (const [type, extensions] of Object.entries(FILE_TYPE_EXTENSIONS)) {
      expect(graphQuery("", type).split(" OR ")).toEqual(extensions.map((e) => `filetype:${e}`));
    }
    expect(graphQuery("", "word")).toMatch(/^filetype:doc OR filetype:docx OR filetype:docm OR/);
  });
});

describe("graphSearchStart", () => {
  it.each([
    ["current folder never asks Graph", "relat", "all", "current", null],
    ["subfolders start at the current folder", "relat", "all", "subfolders", "f1"],
    ["library starts at the root", "relat", "all", "library", "root"],
    ["all is the library", "relat", "all", "all", "root"],
    ["a file type alone searches", "", "excel", "library", "root"],
    ["folders alone never search", "", "folder", "library", null],
    ["nothing to search", "  ", "all", "subfolders", null],
    ["an unknown scope", "relat", "all", "elsewhere", null],
  ])("%s", (_, text, type, scope, start) => {
    expect(graphSearchStart(text, type, scope, "f1")).toBe(start);
  });
});

describe("visibleEntries", () => {
  const entries = [
    folder("Relatórios", { modifiedDateTime: "2025-01-01T00:00:00Z" }),
    entry("Relatório 2024.xlsx", { modifiedDateTime: "2025-03-01T00:00:00Z" }),
    entry("relatorio.CSV", { modifiedDateTime: "garbage" }),
    entry("README"),
    entry("xlsx"),
    entry("Plano.docx", { modifiedDateTime: "2025-02-01T00:00:00Z" }),
    entry("Doc 10.docx", { modifiedDateTime: "2025-02-01T00:00:00Z" }),
    entry("Doc 2.docx", { modifiedDateTime: "2025-02-01T00:00:00Z" }),
    folder("Arquivo", { modifiedDateTime: "2024-01-01T00:00:00Z" }),
  ];
  const ALL = [
    "Arquivo",
    "Relatórios",
    "Doc 2.docx",
    "Doc 10.docx",
    "Plano.docx",
    "README",
    "Relatório 2024.xlsx",
    "relatorio.CSV",
    "xlsx",
  ];
  const names = (type: string, text: string, quick: Partial<QuickFilter> = {}) =>
    visibleEntries(entries, {
      filterType: type,
      searchQuery: text,
      quick: { ...CLOSED_QUICK_FILTER, ...quick },
      sort: DEFAULT_SORT,
    }).map((e) => e.name);

  it.each<[string, string, string, Partial<QuickFilter>, string[]]>([
    ["everything, folders first, names in natural order", "all", "", {}, ALL],
    ["folders only", "folder", "", {}, ["Arquivo", "Relatórios"]],
    [
      "a type keeps its extensions in any case; a dotless name counts as a whole",
      "excel",
      "",
      {},
      ["Relatório 2024.xlsx", "relatorio.CSV", "xlsx"],
    ],
    ["README is dropped by every file type", "word", "read", {}, []],
    [
      "the text as typed, any case",
      "all",
      "RELAT",
      {},
      ["Relatórios", "Relatório 2024.xlsx", "relatorio.CSV"],
    ],
    ["a trailing blank counts", "all", "doc ", {}, ["Doc 2.docx", "Doc 10.docx"]],
    ["type and text together", "excel", "relat", {}, ["Relatório 2024.xlsx", "relatorio.CSV"]],
    ["a closed quick filter counts for nothing", "all", "", { text: "plano" }, ALL],
    ["quick text", "all", "", { open: true, text: "PLANO" }, ["Plano.docx"]],
    ["quick files", "folder", "", { open: true, kind: "files" }, []],
    ["quick folders", "all", "rel", { open: true, kind: "folders" }, ["Relatórios"]],
    [
      "recent first: folders first, newest first, bad dates as 0, ties by name",
      "all",
      "",
      { open: true, recentFirst: true },
      [
        "Relatórios",
        "Arquivo",
        "Relatório 2024.xlsx",
        "Doc 2.docx",
        "Doc 10.docx",
        "Plano.docx",
        "README",
        "relatorio.CSV",
        "xlsx",
      ],
    ],
  ])("%s", (_, type, text, quick, expected) => {
    expect(names(type, text, quick)).toEqual(expected);
  });
});

describe("result paths", () => {
  it.each<[string, Partial<LibraryEntry>, string | null, string | null]>([
    ["a known folder", { parentPathRaw: "A/B", parentPath: "A / B" }, "A / B", "A/B/X"],
    ["the root shows the library's name", { parentIsRoot: true }, "Documentos", "X"],
    ["unknown", {}, null, null],
    [
      "names with %, #, +, & and accents stay as they are",
      { parentPathRaw: "Relatórios/50% #1 + A&B", parentPath: "Relatórios / 50% #1 + A&B" },
      "Relatórios / 50% #1 + A&B",
      "Relatórios/50% #1 + A&B/X",
    ],
  ])("%s", (_, more, line, path) => {
    expect(resultPathLine(entry("X", more), "Documentos")).toBe(line);
    expect(folderResultPath(folder("X", more))).toBe(path);
  });
});
