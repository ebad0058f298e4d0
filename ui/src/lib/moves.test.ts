import { describe, expect, it, vi } from "vitest";
import { GraphApiError, type LibraryEntry } from "./graph";
import {
  dragMoveMessage,
  droppedEntries,
  KEEP_BOTH_TRIES,
  MOVE_CONFLICT_MESSAGE,
  moveWithConflict,
  pushUndo,
  undoNewest,
  undoRecord,
  UNDO_LIMIT,
  type ConflictChoice,
  type ConflictQuestion,
  type MoveGraph,
  type MoveResult,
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

/** A result as one word: its kind, or "failed:" and which failure (and step) it was. */
function said(result: MoveResult): string {
  if (result.kind !== "failed") return result.kind;
  return result.failure === "other" ? `failed:other@${result.step}` : `failed:${result.failure}`;
}

describe("moveWithConflict", () => {
  // What the destination holds under the moved entry's name, by kind of clash.
  const clashes = {
    none: () => [entry("y", "other.docx")],
    file: () => [entry("x", "report.docx")],
    folder: () => [entry("x", "report.docx", true)],
    // The destination already holds the moved entry itself.
    itself: () => [entry("m", "report.docx")],
  };
  type Clash = keyof typeof clashes;

  it.each<[Clash, ConflictChoice, string, string[]]>([
    ["none", "cancel", "moved", ["move m"]],
    ["file", "cancel", "cancelled", ["move m"]],
    ["file", "overwrite", "moved", ["move m", "delete x", "move m"]],
    ["file", "keep_both", "moved", ["move m", "move m as report (1).docx"]],
    ["folder", "cancel", "cancelled", ["move m"]],
    ["folder", "overwrite", "moved", ["move m", "delete x", "move m"]],
    ["folder", "keep_both", "moved", ["move m", "move m as report (1).docx"]],
    ["itself", "cancel", "skipped", ["move m"]],
    ["itself", "overwrite", "skipped", ["move m"]],
    ["itself", "keep_both", "skipped", ["move m"]],
  ])("a %s clash answered %s: %s", async (clash, choice, outcome, calls) => {
    const held = clashes[clash]();
    const existing = held[0];
    const folder = folderGraph(held);
    const ask = vi.fn<(question: ConflictQuestion) => Promise<ConflictChoice>>(() =>
      Promise.resolve(choice),
    );
    const result = await moveWithConflict(
      { graph: folder.graph, libraryId: "d1", ask },
      moving,
      "to",
      "Destino",
    );
    expect(said(result)).toBe(outcome);
    expect(folder.calls).toEqual(calls);
    // Asked only about a clash with another entry, naming it.
    if (clash === "file" || clash === "folder") {
      expect(ask).toHaveBeenCalledWith({
        item: moving,
        destinationName: "Destino",
        existing,
      });
    } else {
      expect(ask).not.toHaveBeenCalled();
    }
  });

  it("moves into its own folder as a no-op, without a request", async () => {
    const folder = folderGraph([]);
    const ask = vi.fn();
    const result = await moveWithConflict(
      { graph: folder.graph, libraryId: "d1", ask },
      moving,
      "from",
      "Origem",
    );
    expect(said(result)).toBe("skipped");
    expect(folder.calls).toEqual([]);
  });

  const denied = () => new GraphApiError("denied", 403, "accessDenied", null);
  it.each<[string, ConflictChoice, (graph: MoveGraph) => void, string]>([
    [
      "the clash gone when overwriting",
      "overwrite",
      (graph) => {
        graph.listDriveItems = vi
          .fn()
          .mockResolvedValueOnce([entry("x", "report.docx")])
          .mockResolvedValue([]);
      },
      "failed:nothingToReplace",
    ],
    [
      "five clashes in a row when keeping both",
      "keep_both",
      (graph) => {
        graph.moveItem = vi.fn(() => Promise.reject(conflict()));
      },
      "failed:noFreeName",
    ],
    [
      "a move refused for another reason",
      "cancel",
      (graph) => {
        graph.moveItem = vi.fn(() => Promise.reject(denied()));
      },
      "failed:other@move",
    ],
    [
      "a deletion refused when overwriting",
      "overwrite",
      (graph) => {
        graph.deleteItem = vi.fn(() => Promise.reject(denied()));
      },
      "failed:other@overwrite",
    ],
    [
      "another error while keeping both",
      "keep_both",
      (graph) => {
        graph.moveItem = vi.fn().mockRejectedValueOnce(conflict()).mockRejectedValue(denied());
      },
      "failed:other@keep_both",
    ],
  ])("says which failure it was: %s", async (_name, choice, fault, outcome) => {
    const folder = folderGraph([entry("x", "report.docx")]);
    fault(folder.graph);
    const ask = vi.fn(() => Promise.resolve(choice));
    const result = await moveWithConflict(
      { graph: folder.graph, libraryId: "d1", ask },
      moving,
      "to",
      "D",
    );
    expect(said(result)).toBe(outcome);
    if (result.kind === "failed" && result.failure === "other") {
      expect(result.error).toBeInstanceOf(GraphApiError);
    }
    if (outcome === "failed:noFreeName") {
      expect(folder.graph.moveItem).toHaveBeenCalledTimes(1 + KEEP_BOTH_TRIES);
    }
    if (outcome === "failed:nothingToReplace") {
      expect(folder.graph.deleteItem).not.toHaveBeenCalled();
    }
  });

  it("the drag moves' question says when a folder would replace a file", () => {
    const question = { item: moving, destinationName: "D" };
    expect(dragMoveMessage({ ...question, existing: entry("x", "report.docx") })).toBe(
      MOVE_CONFLICT_MESSAGE,
    );
    expect(dragMoveMessage({ ...question, existing: entry("x", "report.docx", true) })).toContain(
      "o item existente no destino é uma pasta e o item movido é um arquivo",
    );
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
