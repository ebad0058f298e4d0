import { describe, expect, it } from "vitest";
import type { FavoriteItem } from "../../lib/favorites";
import {
  dropIndex,
  favoriteIconKind,
  makeRoomOffset,
  clampOffset,
  sectionOrder,
  sortedSection,
  withSection,
} from "./order";

function item(id: string, name: string, kind: FavoriteItem["kind"] = "file", mimeType?: string) {
  const entry: FavoriteItem = {
    id,
    name,
    kind,
    driveId: "d1",
    size: "—",
    modified: "—",
    isFavorite: true,
  };
  if (mimeType !== undefined) entry.mimeType = mimeType;
  return entry;
}

const names = (list: readonly FavoriteItem[]) => list.map((entry) => entry.name);

describe("section order", () => {
  it.each([
    [["Relatório 9", "Relatório 10"], "asc"],
    [["Relatório 10", "Relatório 9"], "desc"],
    [["ação", "Abacate", "zebra"], "manual"],
    [["Abacate", "ação", "Zebra"], "asc"],
    [["Zebra", "Ágil", "abacate"], "desc"],
    [["Zebra", "abacate", "Ágil"], "manual"],
    [["Único"], "manual"],
    [[], "manual"],
  ])("%j is %s", (list, order) => {
    expect(sectionOrder(list.map((name, i) => item(String(i), name)))).toBe(order);
  });

  it("sorts by name in Brazilian collation, numbers by value, a missing name as empty", () => {
    const list = [item("a", "Relatório 10"), item("b", "relatorio 9"), item("c", "")];
    expect(names(sortedSection(list, "asc"))).toEqual(["", "relatorio 9", "Relatório 10"]);
    expect(names(sortedSection(list, "desc"))).toEqual(["Relatório 10", "relatorio 9", ""]);
  });

  it("writes one section back with every folder before every file", () => {
    const list = [item("f1", "F1", "folder"), item("x1", "X1"), item("f2", "F2", "folder")];
    const files = [item("x2", "X2"), item("x1", "X1")];
    expect(withSection(list, "files", files).map((entry) => entry.id)).toEqual([
      "f1",
      "f2",
      "x2",
      "x1",
    ]);
    expect(
      withSection(list, "folders", [list[2] as FavoriteItem, list[0] as FavoriteItem]).map(
        (entry) => entry.id,
      ),
    ).toEqual(["f2", "f1", "x1"]);
  });
});

describe("drag arithmetic", () => {
  // Three rows of 40 px with 4 px between them.
  const rows = [
    { top: 0, bottom: 40 },
    { top: 44, bottom: 84 },
    { top: 88, bottom: 128 },
  ];

  it.each([
    [0, 0, 0],
    [0, 23, 0],
    [0, 43, 0],
    [0, 45, 1],
    [0, 87, 1],
    [0, 89, 2],
    [2, -50, 1],
    [2, -90, 0],
    [1, 500, 2],
    [0, 88, 2],
    [2, -88, 0],
  ])("row %i moved by %i lands at %i", (from, offset, to) => {
    expect(dropIndex(rows, from, offset)).toBe(to);
  });

  it("keeps the dragged row inside the section", () => {
    expect(clampOffset(rows, 1, -100)).toBe(-44);
    expect(clampOffset(rows, 1, 100)).toBe(44);
    expect(clampOffset(rows, 1, 10)).toBe(10);
  });

  it("moves the rows in between aside by a row and its gap", () => {
    expect([0, 1, 2].map((i) => makeRoomOffset(rows, 0, 2, i))).toEqual([0, -44, -44]);
    expect([0, 1, 2].map((i) => makeRoomOffset(rows, 2, 1, i))).toEqual([0, 44, 0]);
    expect([0, 1, 2].map((i) => makeRoomOffset(rows, 1, 1, i))).toEqual([0, 0, 0]);
  });
});

describe("favoriteIconKind", () => {
  it.each([
    [item("1", "Relatórios", "folder"), "folder"],
    [item("2", "foto.JPEG"), "image"],
    [item("3", "desenho", "file", "image/png"), "image"],
    [item("4", "dados.csv"), "spreadsheet"],
    [item("5", "planilha", "file", "application/vnd.ms-excel"), "spreadsheet"],
    [
      item("6", "x", "file", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
      "spreadsheet",
    ],
    [item("7", "aula.mov"), "video"],
    [item("8", "gravação", "file", "video/mp4"), "video"],
    [item("9", "Contrato.docx"), "word"],
    [item("10", "carta", "file", "application/msword"), "word"],
    [item("11", "notas.txt"), "file"],
    [item("12", "mp4"), "file"],
  ])("%#: %s", (entry, kind) => {
    expect(favoriteIconKind(entry)).toBe(kind);
  });
});
