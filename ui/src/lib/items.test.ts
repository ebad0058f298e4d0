import { describe, expect, it } from "vitest";
import { isNameConflict, isNotFound } from "./errors";
import { GraphApiError } from "./graph";
import { keepUnchangedEntries, makeUniqueName } from "./items";

describe("makeUniqueName", () => {
  it.each([
    ["a free name unchanged", "Report.docx", ["Other.docx"], "Report.docx"],
    ["the first free number", "Report.docx", ["Report.docx", "Report (1).docx"], "Report (2).docx"],
    ["a leading dot not taken as an extension", ".env", [".env"], ".env (1)"],
    ["a trailing dot not taken as an extension", "a.", ["a."], "a. (1)"],
    ["letter case compared exactly", "report.docx", ["Report.docx"], "report.docx"],
  ])("gives %s", (_case, name, taken, expected) => {
    expect(makeUniqueName(name, taken)).toBe(expected);
  });

  it("falls back to the time once every number is taken", () => {
    const taken = ["x.txt", ...Array.from({ length: 9_999 }, (_, i) => `x (${String(i + 1)}).txt`)];
    expect(makeUniqueName("x.txt", taken, () => 1_700_000_000_000)).toBe("x (1700000000000).txt");
  });
});

describe("isNameConflict and isNotFound", () => {
  const graphError = (status: number, code: string | undefined, message: string) =>
    new GraphApiError(message, status, code, {});

  it.each<[string, unknown, boolean]>([
    ["status 409", graphError(409, undefined, "Conflict"), true],
    ["code nameAlreadyExists", graphError(400, "nameAlreadyExists", "x"), true],
    ["code itemAlreadyExists", { code: "ItemAlreadyExists" }, true],
    ["an English message", new Error("An item with the same name already exists"), true],
    ["a Portuguese message", new Error("O arquivo JÁ EXISTE"), true],
    ["another failure", graphError(403, "accessDenied", "Access denied"), false],
    ["nothing", null, false],
  ])("%s is a name conflict: %s", (_case, error, expected) => {
    expect(isNameConflict(error)).toBe(expected);
  });

  it.each<[string, unknown, boolean]>([
    ["status 404", graphError(404, "itemNotFound", "gone"), true],
    ["the resource message", new Error("The resource could not be found."), true],
    ["the code in a message", new Error("ItemNotFound"), true],
    ["a server error", graphError(503, "serviceNotAvailable", "busy"), false],
  ])("%s is not found: %s", (_case, error, expected) => {
    expect(isNotFound(error)).toBe(expected);
  });
});

describe("keepUnchangedEntries", () => {
  const entry = (id: string, extra: Record<string, unknown> = {}) => ({
    id,
    name: `${id}.txt`,
    modified: "01/02/2026 10:00:00",
    thumbnails: [{ small: { url: `https://t/${id}` } }],
    ...extra,
  });
  const before = [entry("a"), entry("b", { parentPath: "X / Y" }), entry("c")];

  it("gives the earlier list itself when every entry is equal and in the same order", () => {
    const next = before.map((e) => structuredClone(e));
    expect(keepUnchangedEntries(before, next)).toBe(before);
  });

  it.each<[string, Record<string, unknown>[], (string | null)[]]>([
    // Each expected id names the earlier object kept; null, the new object shown.
    [
      "equal entries in a new order",
      [entry("c"), entry("a"), entry("b", { parentPath: "X / Y" })],
      ["c", "a", "b"],
    ],
    [
      "a renamed entry",
      [entry("a", { name: "novo.txt" }), entry("b", { parentPath: "X / Y" })],
      [null, "b"],
    ],
    ["another path line", [entry("a"), entry("b", { parentPath: "X" })], ["a", null]],
    ["a field gained", [entry("a", { parentIsRoot: true }), entry("c")], [null, "c"]],
    ["a field lost", [entry("a"), { ...entry("b"), thumbnails: undefined }], ["a", null]],
    [
      "another thumbnail",
      [entry("a", { thumbnails: [{ small: { url: "https://t/z" } }] })],
      [null],
    ],
    ["an entry not shown before", [entry("d"), entry("a")], [null, "a"]],
  ])("keeps the unchanged earlier objects beside %s", (_case, next, expected) => {
    const kept = keepUnchangedEntries(before, next as typeof before);
    expect(kept).toEqual(next);
    const origin = kept.map((e, i) => (before.includes(e) ? e.id : e === next[i] ? null : "?"));
    expect(origin).toEqual(expected);
  });

  it("takes the new list as it is when nothing was shown", () => {
    const next = [entry("a")];
    expect(keepUnchangedEntries([], next)).toBe(next);
  });
});
