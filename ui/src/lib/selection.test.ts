import { describe, expect, it } from "vitest";
import {
  allSelected,
  relisted,
  selectionClick,
  toggleAllVisible,
  withoutIds,
  type ClickModifiers,
  type Selection,
} from "./selection";

type E = { id: string };
const e = (id: string): E => ({ id });
const list = ["f", "a", "b", "c", "d"].map(e);
const files = list.slice(1);
const sel = (ids: string, anchorId: string | null = null): Selection<E> => ({
  items: ids === "" ? [] : ids.split(",").map(e),
  anchorId,
});
const ids = (s: Selection<E>) => s.items.map((item) => item.id).join(",");

describe("selectionClick", () => {
  it.each<[string, Selection<E>, string, readonly E[], ClickModifiers, string]>([
    ["plain click selects it alone", sel("a,b", "a"), "c", files, {}, "c"],
    ["Ctrl adds", sel("a", "a"), "c", files, { toggle: true }, "a,c"],
    ["Ctrl on a selected entry removes it", sel("a,c", "a"), "c", files, { toggle: true }, "a"],
    ["checkbox toggles without modifiers", sel("a", "a"), "b", list, { forceToggle: true }, "a,b"],
    [
      "Shift selects the range from the anchor",
      sel("a", "a"),
      "c",
      files,
      { shift: true },
      "a,b,c",
    ],
    ["Shift range backwards", sel("d", "d"), "b", files, { shift: true }, "d,b,c"],
    [
      "Shift keeps entries already selected once",
      sel("c,a", "a"),
      "d",
      files,
      { shift: true },
      "c,a,b,d",
    ],
    ["Shift without anchor only toggles", sel(""), "c", files, { shift: true }, "c"],
    [
      "Shift with a folder anchor outside the files toggles",
      sel("f", "f"),
      "b",
      files,
      { shift: true },
      "f,b",
    ],
    [
      "Shift on a checkbox ranges over folders too",
      sel("f", "f"),
      "b",
      list,
      { shift: true, forceToggle: true },
      "f,a,b",
    ],
    ["Shift on the anchor itself", sel("b", "b"), "b", files, { shift: true }, "b"],
  ])("%s", (_case, start, clicked, range, modifiers, expected) => {
    const next = selectionClick(start, e(clicked), range, modifiers);
    expect(ids(next)).toBe(expected);
    expect(next.anchorId).toBe(clicked);
  });
});

describe("toggleAllVisible", () => {
  it.each<[string, Selection<E>, readonly E[], string, string | null]>([
    ["adds every visible entry", sel("x", "x"), files, "x,a,b,c,d", "a"],
    ["removes the visible ones when all are selected", sel("x,a,b,c,d"), files, "x", "a"],
    ["completes a partial selection", sel("b"), files, "b,a,c,d", "a"],
    ["does nothing with nothing visible", sel("x", "x"), [], "x", "x"],
  ])("%s", (_case, start, visible, expected, anchor) => {
    const next = toggleAllVisible(start, visible);
    expect(ids(next)).toBe(expected);
    expect(next.anchorId).toBe(anchor);
  });

  it("keeps entries hidden by a narrower filter selected", () => {
    const all = toggleAllVisible(sel(""), files);
    const narrowed = files.slice(0, 2);
    expect(allSelected(all, narrowed)).toBe(true);
    expect(ids(toggleAllVisible(all, narrowed))).toBe("c,d");
  });
});

describe("withoutIds", () => {
  it.each<[string, Selection<E>, string[], string, string | null]>([
    ["deleted entries leave, the anchor with them", sel("a,b,c", "b"), ["b", "c"], "a", null],
    ["the anchor stays when it was not deleted", sel("a,b", "a"), ["b"], "a", "a"],
    ["nothing deleted keeps everything", sel("a", "a"), [], "a", "a"],
  ])("%s", (_case, start, gone, expected, anchor) => {
    const next = withoutIds(start, gone);
    expect(ids(next)).toBe(expected);
    expect(next.anchorId).toBe(anchor);
  });
});

describe("relisted", () => {
  type N = { id: string; name: string };
  const n = (id: string, name = id): N => ({ id, name });
  it.each<[string, Selection<N>, N[], boolean, string, string | null]>([
    [
      "a renamed entry takes its new record",
      { items: [n("a")], anchorId: "a" },
      [n("a", "a2"), n("b")],
      false,
      "a2",
      "a",
    ],
    [
      "entries no longer listed leave, the anchor with them",
      { items: [n("a"), n("b")], anchorId: "b" },
      [n("a")],
      false,
      "a",
      null,
    ],
    [
      "search results stay though the folder does not list them",
      { items: [n("a"), n("x")], anchorId: "x" },
      [n("a", "a2")],
      true,
      "a2,x",
      "x",
    ],
  ])("%s", (_case, start, listed, keepUnlisted, names, anchor) => {
    const next = relisted(start, listed, keepUnlisted);
    expect(next.items.map((item) => item.name).join(",")).toBe(names);
    expect(next.anchorId).toBe(anchor);
  });

  it("keeps the same object when nothing changed, so that nothing draws again", () => {
    const a = n("a");
    const start = { items: [a], anchorId: "a" };
    expect(relisted(start, [a, n("b")], false)).toBe(start);
  });
});
