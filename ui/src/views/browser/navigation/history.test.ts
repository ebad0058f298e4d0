import { describe, expect, it } from "vitest";
import type { LibraryEntry } from "../../../lib/graph";
import {
  currentFolderName,
  initialHistory,
  pushHistory,
  stepHistory,
  trailUpTo,
  type BreadcrumbItem,
  type History,
} from "./history";

const root: BreadcrumbItem = { id: "root", name: "Docs" };
const crumb = (id: string): BreadcrumbItem => ({ id, name: id.toUpperCase() });
const docs = (name: string) => [{ id: name, name } as LibraryEntry];

function openAll(ids: string[]): History {
  let history = initialHistory("Docs");
  let trail = [root];
  let folderId = "root";
  for (const id of ids) {
    const next = [...trail, crumb(id)];
    history = pushHistory(
      history,
      { folderId, breadcrumbs: trail, scrollTop: 40, documents: docs(folderId) },
      { folderId: id, breadcrumbs: next },
    );
    trail = next;
    folderId = id;
  }
  return history;
}

describe("history", () => {
  it("keeps the last three folders, so Back works twice at most after a fourth", () => {
    const history = openAll(["a", "b", "c"]);
    expect(history.entries.map((e) => e.folderId)).toEqual(["a", "b", "c"]);
    expect(history.index).toBe(2);
    const once = stepHistory(history, -1, { folderId: "c", breadcrumbs: [], scrollTop: 7 });
    const twice = once && stepHistory(once, -1, { folderId: "b", breadcrumbs: [], scrollTop: 0 });
    expect(twice?.index).toBe(0);
    expect(
      twice && stepHistory(twice, -1, { folderId: "a", breadcrumbs: [], scrollTop: 0 }),
    ).toBeNull();
  });

  it("saves the folder being left with its scroll position and entries", () => {
    const history = openAll(["a", "b"]);
    expect(history.entries[1]).toMatchObject({
      folderId: "a",
      scrollTop: 40,
      documents: docs("a"),
      breadcrumbs: [root, crumb("a")],
    });
    expect(history.entries[2]).toEqual({
      folderId: "b",
      breadcrumbs: [root, crumb("a"), crumb("b")],
      scrollTop: 0,
    });
  });

  it("drops the forward entries when opening a folder after Back", () => {
    const back = stepHistory(openAll(["a", "b"]), -1, {
      folderId: "b",
      breadcrumbs: [root, crumb("a"), crumb("b")],
      scrollTop: 12,
    });
    if (back === null) throw new Error("no way back");
    expect(back.entries[2]?.scrollTop).toBe(12);
    const next = pushHistory(
      back,
      { folderId: "a", breadcrumbs: [root, crumb("a")], scrollTop: 0, documents: [] },
      { folderId: "x", breadcrumbs: [root, crumb("a"), crumb("x")] },
    );
    expect(next.entries.map((e) => e.folderId)).toEqual(["root", "a", "x"]);
    expect(next.index).toBe(2);
  });

  it("steps forward only as far as the newest entry", () => {
    const leaving = (folderId: string) => ({ folderId, breadcrumbs: [root], scrollTop: 0 });
    const history = openAll(["a", "b"]);
    expect(stepHistory(history, 1, leaving("b"))).toBeNull();
    const back = stepHistory(history, -1, leaving("b"));
    const forward = back && stepHistory(back, 1, leaving("a"));
    expect(forward?.index).toBe(2);
    expect(forward?.entries.map((e) => e.folderId)).toEqual(["root", "a", "b"]);
    expect(forward && stepHistory(forward, 1, leaving("b"))).toBeNull();
  });

  it("describes the folder actually left even when it was reached by a request", () => {
    // The browser opened on folder q by request: the first entry still says root.
    const next = pushHistory(
      initialHistory("Docs"),
      { folderId: "q", breadcrumbs: [root, crumb("q")], scrollTop: 3, documents: docs("q") },
      { folderId: "r", breadcrumbs: [root, crumb("q"), crumb("r")] },
    );
    expect(next.entries[0]).toEqual({
      folderId: "q",
      breadcrumbs: [root, crumb("q")],
      scrollTop: 3,
      documents: docs("q"),
    });
  });
});

describe("trail helpers", () => {
  it("cuts the trail after a folder in it, and finds nothing for another", () => {
    const trail = [root, crumb("a"), crumb("b")];
    expect(trailUpTo(trail, "a")).toEqual([root, crumb("a")]);
    expect(trailUpTo(trail, "z")).toBeNull();
  });

  it.each([
    ["the trail element", [root, crumb("a")], "a", "other", "A"],
    ["the folder item", [root], "a", "Item", "Item"],
    ["the library at the root", [{ id: "x", name: "X" }], "root", undefined, "Docs"],
    ["Unknown otherwise", [root], "a", undefined, "Unknown"],
  ])("names the current folder by %s", (_case, trail, folderId, itemName, expected) => {
    expect(currentFolderName(trail, folderId, itemName, "Docs")).toBe(expected);
  });
});
