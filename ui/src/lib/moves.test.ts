import { describe, expect, it, vi } from "vitest";
import { GraphApiError, type LibraryEntry } from "./graph";
import {
  droppedEntries,
  MoveFailure,
  moveWithConflict,
  pushUndo,
  undoNewest,
  undoRecord,
  UNDO_LIMIT,
  type ConflictChoice,
  type ConflictQuestion,
  type MoveGraph,
  type MoveUndoRecord,
} from "./moves";

const conflict = () => new GraphApiError("Name already exists", 409, "nameAlreadyExists", null);

function entry(id: string, name: string, folder = false): LibraryEntry {
  return {
    id,
    name,
    kind: folder ? "folder" : "file",
    size: "",
    modified: "",
    driveId: "d1",
    isFavorite: false,
  };
}

/** A destination folder holding `names`; a move clashes while its name is taken there. */
function folderGraph(held: LibraryEntry[]) {
  const calls: string[] = [];
  const graph: MoveGraph = {
    moveItem: vi.fn((_d: string, id: string, _to: string, options: { name?: string } = {}) => {
      const name = options.name ?? (id === "m" ? "report.docx" : id);
      calls.push(`move ${id}${options.name === undefined ? "" : ` as ${name}`}`);
      if (held.some((e) => e.name === name)) return Promise.reject(conflict());
      return Promise.resolve();
    }),
    listDriveItems: vi.fn(() => Promise.resolve([...held])),
    deleteItem: vi.fn((_d: string, id: string) => {
      calls.push(`delete ${id}`);
      held.splice(
        held.findIndex((e) => e.id === id),
        1,
      );
      return Promise.resolve();
    }),
  };
  return { graph, calls };
}

const moving = { id: "m", name: "report.docx", isFolder: false, parentId: "from" };

describe("moveWithConflict", () => {
  it.each<[string, ConflictChoice, LibraryEntry[], string, string[]]>([
    ["cancel", "cancel", [entry("x", "report.docx")], "cancelled", ["move m"]],
    [
      "overwrite deletes the other entry of that name",
      "overwrite",
      [entry("x", "report.docx")],
      "moved",
      ["move m", "delete x", "move m"],
    ],
    [
      "keep both takes the first free name",
      "keep_both",
      [entry("x", "report.docx"), entry("y", "report (1).docx")],
      "moved",
      ["move m", "move m as report (2).docx"],
    ],
  ])("%s", async (_, choice, held, outcome, calls) => {
    const folder = folderGraph(held);
    const ask = vi.fn(() => Promise.resolve(choice));
    await expect(
      moveWithConflict({ graph: folder.graph, libraryId: "d1", ask }, moving, "to", "Destino"),
    ).resolves.toBe(outcome);
    expect(folder.calls).toEqual(calls);
    expect(ask).toHaveBeenCalledWith(
      expect.objectContaining({ itemName: "report.docx", destinationName: "Destino" }),
    );
  });

  it("moves into its own folder as a no-op, without asking", async () => {
    const folder = folderGraph([]);
    const ask = vi.fn();
    await expect(
      moveWithConflict({ graph: folder.graph, libraryId: "d1", ask }, moving, "from", "Origem"),
    ).resolves.toBe("skipped");
    expect(folder.calls).toEqual([]);
    expect(ask).not.toHaveBeenCalled();
  });

  it("never deletes the moved entry itself, even when the destination lists it", async () => {
    const held = [{ ...entry("m", "report.docx") }];
    const folder = folderGraph(held);
    const ask = vi.fn(() => Promise.resolve<ConflictChoice>("overwrite"));
    await expect(
      moveWithConflict({ graph: folder.graph, libraryId: "d1", ask }, moving, "to", "Destino"),
    ).resolves.toBe("skipped");
    expect(folder.graph.deleteItem).not.toHaveBeenCalled();
    expect(ask).not.toHaveBeenCalled();
  });

  it("says in the question when a folder would replace a file", async () => {
    const folder = folderGraph([entry("x", "report.docx", true)]);
    const ask = vi.fn<(question: ConflictQuestion) => Promise<ConflictChoice>>(() =>
      Promise.resolve("cancel"),
    );
    await moveWithConflict({ graph: folder.graph, libraryId: "d1", ask }, moving, "to", "D");
    expect(ask.mock.calls[0]?.[0].message).toContain("o item existente no destino é uma pasta");
  });

  it("fails when the clash is gone at overwrite, after five clashes, and on other errors", async () => {
    const gone = folderGraph([entry("x", "report.docx")]);
    gone.graph.listDriveItems = vi
      .fn()
      .mockResolvedValueOnce([entry("x", "report.docx")])
      .mockResolvedValue([]);
    const overwrite = () => Promise.resolve<ConflictChoice>("overwrite");
    await expect(
      moveWithConflict({ graph: gone.graph, libraryId: "d1", ask: overwrite }, moving, "to", "D"),
    ).rejects.toBeInstanceOf(MoveFailure);

    const crowded = folderGraph([]);
    crowded.graph.moveItem = vi.fn(() => Promise.reject(conflict()));
    const keep = () => Promise.resolve<ConflictChoice>("keep_both");
    await expect(
      moveWithConflict({ graph: crowded.graph, libraryId: "d1", ask: keep }, moving, "to", "D"),
    ).rejects.toBeInstanceOf(MoveFailure);
    expect(crowded.graph.moveItem).toHaveBeenCalledTimes(6);

    const denied = folderGraph([]);
    denied.graph.moveItem = vi.fn(() =>
      Promise.reject(new GraphApiError("denied", 403, "accessDenied", null)),
    );
    const ask = vi.fn();
    await expect(
      moveWithConflict({ graph: denied.graph, libraryId: "d1", ask }, moving, "to", "D"),
    ).rejects.toThrow("denied");
    expect(ask).not.toHaveBeenCalled();
  });
});

describe("the undo list", () => {
  const record = (n: number, libraryId = "d1"): MoveUndoRecord =>
    undoRecord(libraryId, `to${String(n)}`, [{ id: `i${String(n)}`, name: "n", origin: "o" }]);

  it("keeps the last ten records, newest last", () => {
    let list: MoveUndoRecord[] = [];
    for (let n = 1; n <= UNDO_LIMIT + 1; n += 1) list = pushUndo(list, record(n));
    expect(list).toHaveLength(10);
    expect(list[0]?.toFolderId).toBe("to2");
    expect(list.at(-1)?.toFolderId).toBe("to11");
  });

  it("moves each entry back to its own folder", async () => {
    const moved = undoRecord("d1", "dest", [
      { id: "a", name: "a", origin: "f1" },
      { id: "b", name: "b", origin: "f2" },
    ]);
    expect(moved.fromFolderId).toBe("f1");
    const graph = { moveItem: vi.fn(() => Promise.resolve()) };
    const take = vi.fn();
    await expect(undoNewest([moved], "d1", graph, take, vi.fn())).resolves.toEqual({
      kind: "undone",
      returned: 2,
    });
    expect(graph.moveItem.mock.calls).toEqual([
      ["d1", "a", "f1"],
      ["d1", "b", "f2"],
    ]);
    expect(take).toHaveBeenCalledTimes(1);
  });

  it("keeps a record of another library, and skips entries that cannot go back", async () => {
    const take = vi.fn();
    const graph = { moveItem: vi.fn(() => Promise.reject(new Error("gone"))) };
    await expect(undoNewest([record(1, "d2")], "d1", graph, take, vi.fn())).resolves.toEqual({
      kind: "otherLibrary",
    });
    expect(take).not.toHaveBeenCalled();
    const failures = vi.fn();
    await expect(undoNewest([record(1)], "d1", graph, take, failures)).resolves.toEqual({
      kind: "undone",
      returned: 0,
    });
    expect(failures).toHaveBeenCalledTimes(1);
    await expect(undoNewest([], "d1", graph, take, failures)).resolves.toEqual({ kind: "empty" });
  });
});

describe("entries dropped in the program's own type", () => {
  it.each<[string, string, string[]]>([
    [
      "a list of records",
      '[{"id":"a","name":"A","parentId":"p"},{"id":"b","name":"B"}]',
      ["a", "b"],
    ],
    ["the older parent key", '[{"id":"a","name":"A","parent_id":"p"}]', ["a"]],
    ["the library shown", '[{"id":"a","name":"A","driveId":"d1"}]', ["a"]],
    ["another library", '[{"id":"a","name":"A","driveId":"d2"}]', []],
    ["a record without a name", '[{"id":"a","name":"A"},{"id":"b"}]', []],
    ["an id that is no text", '[{"id":7,"name":"A"}]', []],
    ["a parent that is no text", '[{"id":"a","name":"A","parentId":{}}]', []],
    ["no list", '{"id":"a","name":"A"}', []],
    ["an empty list", "[]", []],
    ["no JSON", "a,b", []],
  ])("%s", (_, raw, ids) => {
    expect(droppedEntries(raw, "d1").map((e) => e.id)).toEqual(ids);
  });

  it("keeps each entry's own folder", () => {
    expect(droppedEntries('[{"id":"a","name":"A","parent_id":"p"}]', "d1")[0]).toEqual({
      id: "a",
      name: "A",
      isFolder: false,
      parentId: "p",
    });
  });
});
