import { describe, expect, it } from "vitest";
import { acceptDropSet, dropSetKey, keptDropPaths } from "./repeats";

describe("the repeat guard", () => {
  it("leaves out the program's own drag-cache copies and repeated paths", () => {
    expect(
      keptDropPaths([
        "/home/ana/.cache/Brivanta/drag-cache/x/a.docx",
        "C:\\Users\\ana\\AppData\\brivanta\\DRAG-CACHE\\b.xlsx",
        "/home/ana/r.txt",
        "/HOME/ana/R.txt",
        "/home/ana/brivanta-drag-cache/c.txt",
      ]),
    ).toEqual(["/home/ana/r.txt", "/home/ana/brivanta-drag-cache/c.txt"]);
  });

  it("takes the same set once within 10 s, in any order, and again after", () => {
    const recent = new Map<string, number>();
    const key = dropSetKey(["/b", "/A"]);
    expect(key).toBe(dropSetKey(["/a", "/B"]));
    expect(acceptDropSet(recent, key, 1_000)).toBe(true);
    expect(acceptDropSet(recent, key, 10_999)).toBe(false);
    expect(acceptDropSet(recent, dropSetKey(["/c"]), 11_000)).toBe(true);
    // The first key is purged at 11 s; the set is taken again.
    expect(recent.has(key)).toBe(false);
    expect(acceptDropSet(recent, key, 11_001)).toBe(true);
  });
});
