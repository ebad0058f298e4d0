import { afterEach, describe, expect, it } from "vitest";
import type { LibraryEntry } from "../../../lib/graph";
import {
  autoScrollStep,
  dropFolder,
  dropPillText,
  entryMarkers,
  findDropTarget,
  type Box,
  type HitTestScope,
} from "./dropTargets";

function boxed(element: Element, box: Box): void {
  element.getBoundingClientRect = () => ({
    ...box,
    x: box.left,
    y: box.top,
    width: box.right - box.left,
    height: box.bottom - box.top,
    toJSON: () => box,
  });
}

function marked(tag: string, id: string, folder: boolean, box: Box): HTMLElement {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(entryMarkers(id, folder)))
    element.setAttribute(name, value);
  boxed(element, box);
  return element;
}

// A list area 0..400 × 100..300 with a folder row, a file row and a folder card, and a breadcrumb
// outside it.
function fixture() {
  const crumb = marked("button", "root", true, { left: 0, right: 80, top: 40, bottom: 60 });
  const area = document.createElement("div");
  boxed(area, { left: 0, right: 400, top: 100, bottom: 300 });
  const folderRow = marked("li", "f1", true, { left: 0, right: 400, top: 100, bottom: 140 });
  const name = document.createElement("span");
  folderRow.append(name);
  const fileRow = marked("li", "i1", false, { left: 0, right: 400, top: 140, bottom: 180 });
  const fileName = document.createElement("span");
  fileRow.append(fileName);
  const card = marked("li", "f2", true, { left: 0, right: 200, top: 180, bottom: 240 });
  area.append(folderRow, fileRow, card);
  document.body.append(crumb, area);
  return { crumb, area, name, fileName };
}

afterEach(() => {
  document.body.replaceChildren();
});

describe("findDropTarget", () => {
  const scope = (
    area: Element,
    at: Element | null,
    dragged: readonly string[] = [],
  ): HitTestScope => ({
    elementAt: () => at,
    listArea: area,
    draggedIds: new Set(dragged),
  });

  it("finds the folder under the point from the element there or its marked ancestor", () => {
    const { area, name, crumb } = fixture();
    expect(findDropTarget(10, 120, scope(area, name))).toBe("f1");
    expect(findDropTarget(10, 50, scope(area, crumb))).toBe("root");
  });

  it("never returns files or dragged folders, and falls back to the boxes of the list area", () => {
    const { area, fileName, name } = fixture();
    // A file row is no target; the point lies in no folder's box either.
    expect(findDropTarget(10, 160, scope(area, fileName))).toBeNull();
    // The element at the point is a dragged folder: the scan finds nothing else there.
    expect(findDropTarget(10, 120, scope(area, name, ["f1"]))).toBeNull();
    // Nothing marked at the point (a gap): the scan finds the card whose box holds it, edges included.
    expect(findDropTarget(200, 240, scope(area, area))).toBe("f2");
    expect(findDropTarget(201, 200, scope(area, area))).toBeNull();
  });

  it("scans only inside the list area; a breadcrumb counts only when the point is on it", () => {
    const { area } = fixture();
    expect(findDropTarget(10, 50, scope(area, null))).toBeNull();
    expect(findDropTarget(10, 320, scope(area, null))).toBeNull();
    expect(findDropTarget(10, 120, { ...scope(area, null), listArea: null })).toBeNull();
  });
});

describe("autoScrollStep", () => {
  const list: Box = { left: 0, right: 300, top: 100, bottom: 500 };
  it.each([
    [110, -20], // 10 px below the top edge
    [100, -24], // at the edge
    [155, -1],
    [156, 0], // 56 px below it
    [300, 0],
    [490, 20], // 10 px above the bottom edge
    [500, 24],
    [444, 0],
    [99, 0], // outside the list
    [501, 0],
  ])("a pointer at y = %i scrolls by %i", (y, step) => {
    expect(autoScrollStep(list, { x: 10, y })).toBe(step);
  });

  it("does nothing beside the list", () => {
    expect(autoScrollStep(list, { x: 301, y: 110 })).toBe(0);
  });
});

describe("dropPillText", () => {
  it.each([
    ["internal", 3, "Docs", true, "Mover 3 itens para Docs"],
    ["internal", 1, "Docs", true, "Mover para Docs"],
    ["internal", 2, "Atual", false, "Mover 2 itens para Atual"],
    ["internal", 1, "Atual", false, "Mover para Atual"],
    ["external", 0, "Docs", true, "Salvar na pasta Docs"],
    ["external", 0, "Atual", false, "Salvar em Atual"],
  ] as const)("%s, %i dragged, %s (hovered %s): %s", (source, count, folder, hovered, text) => {
    expect(dropPillText(source, count, folder, hovered)).toBe(text);
  });
});

describe("dropFolder", () => {
  const folder = (id: string, name: string, more: Partial<LibraryEntry> = {}): LibraryEntry =>
    ({ id, name, kind: "folder", driveId: "d1", modified: "", size: "", ...more }) as LibraryEntry;
  const trail = [
    { id: "root", name: "Documentos" },
    { id: "proj", name: "Projetos" },
  ];
  const listed = [folder("sub", "Sub")];
  const results = [
    folder("rel", "Relatórios", { parentIsRoot: true }),
    folder("ano", "2024", { parentPathRaw: "Relatórios/Antigos" }),
    folder("solta", "Solta"),
  ];
  const shown = (searching: boolean) => ({
    folderId: "proj",
    folderName: "Projetos",
    trail,
    shownEntries: searching ? results : listed,
    searching,
  });

  it.each<[string, string | null, boolean, { id: string; name: string; path: string | null }]>([
    ["nothing under the point", null, false, { id: "proj", name: "Projetos", path: "Projetos" }],
    ["the current folder itself", "proj", true, { id: "proj", name: "Projetos", path: "Projetos" }],
    ["a folder of the listing", "sub", false, { id: "sub", name: "Sub", path: "Projetos/Sub" }],
    ["a result at the root", "rel", true, { id: "rel", name: "Relatórios", path: "Relatórios" }],
    ["a deeper result", "ano", true, { id: "ano", name: "2024", path: "Relatórios/Antigos/2024" }],
    ["a result without a known folder", "solta", true, { id: "solta", name: "Solta", path: null }],
    ["a breadcrumb", "root", false, { id: "root", name: "Projetos", path: null }],
  ])("%s", (_name, target, searching, expected) => {
    expect(dropFolder(target, shown(searching))).toEqual(expected);
  });
});
