import { afterEach, describe, expect, it, vi } from "vitest";
import { GraphApiError } from "../../lib/graph";
import { deleteItems, deleteSummaries } from "./deleteItems";
import type { ConflictChoice, MoveGraph } from "../../lib/moves";
import { moveItems, moveSummary, type MoveRun } from "./moveItems";
import { entry } from "./testSupport";

const conflict = () => new GraphApiError("Name already exists", 409, "nameAlreadyExists", {});
const denied = () => new GraphApiError("Access denied", 403, "accessDenied", {});

afterEach(() => {
  vi.restoreAllMocks();
});

/** A library whose moves answer from `answers` in turn (undefined = success). */
function fakeGraph(answers: (Error | undefined)[], listing: ReturnType<typeof entry>[] = []) {
  const calls: string[] = [];
  const graph: MoveGraph = {
    moveItem: vi.fn((_d: string, id: string, target: string, options?: { name?: string }) => {
      calls.push(
        `move ${id} -> ${target}${options?.name === undefined ? "" : ` as ${options.name}`}`,
      );
      const answer = answers.shift();
      return answer === undefined ? Promise.resolve() : Promise.reject(answer);
    }),
    listDriveItems: vi.fn((_d: string, folder?: string) => {
      calls.push(`list ${folder ?? "root"}`);
      return Promise.resolve(listing);
    }),
    deleteItem: vi.fn((_d: string, id: string) => {
      calls.push(`delete ${id}`);
      return Promise.resolve();
    }),
  };
  return { graph, calls };
}

function run(graph: MoveGraph, items: MoveRun["items"], choices: ConflictChoice[] = []) {
  const notes: string[] = [];
  const asked: string[] = [];
  const tally = moveItems({
    graph,
    driveId: "d1",
    items,
    targetId: "f-dest",
    destinationName: "Contratos",
    askConflict: (fileName, destination) => {
      asked.push(`${fileName} @ ${destination}`);
      return Promise.resolve(choices.shift() ?? "cancel");
    },
    notify: (title, text, type) => notes.push(`${title} / ${text} (${type})`),
    now: () => 42,
  });
  return { tally, notes, asked };
}

describe("moveItems", () => {
  it("counts each item on its own: moved, failed and cancelled", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { graph } = fakeGraph([undefined, denied(), conflict()]);
    const items = [entry("a", "A.docx"), entry("b", "B.docx"), entry("c", "C.docx")];
    const { tally, asked } = run(graph, items, ["cancel"]);

    const result = await tally;
    expect(result).toEqual({ moved: 1, failed: 1, cancelled: 1 });
    expect(asked).toEqual(["C.docx @ Contratos"]);
    expect(moveSummary(result)).toEqual({
      title: "Movimentação parcial",
      description: "1 ok / 1 falharam / 1 cancelados.",
      type: "warning",
    });
    expect(console.error).toHaveBeenCalledWith("Move failed for item", expect.any(GraphApiError));
  });

  it("overwrites by sending the existing entry to the recycle bin and moving again", async () => {
    const existing = entry("old", "Plano.docx");
    const { graph, calls } = fakeGraph([conflict()], [entry("x", "plano.docx"), existing]);
    const { tally } = run(graph, [entry("p", "Plano.docx")], ["overwrite"]);

    expect(await tally).toEqual({ moved: 1, failed: 0, cancelled: 0 });
    // Listed before the question, and again for the answer: the folder may change meanwhile.
    expect(calls).toEqual([
      "move p -> f-dest",
      "list f-dest",
      "list f-dest",
      "delete old",
      "move p -> f-dest",
    ]);
  });

  it("counts an overwrite as failed when the entry in the way has disappeared", async () => {
    const { graph, calls } = fakeGraph([conflict()], [entry("x", "plano.docx")]);
    const { tally, notes } = run(graph, [entry("p", "Plano.docx")], ["overwrite"]);

    expect(await tally).toEqual({ moved: 0, failed: 1, cancelled: 0 });
    expect(notes).toEqual([
      "Não foi possível substituir / Não encontrei o item existente na pasta de destino. Atualize a lista e tente novamente. (warning)",
    ]);
    expect(calls).not.toContain("delete x");
  });

  it("counts an item already in the destination as moved, without asking or deleting", async () => {
    const item = entry("p", "Plano.docx");
    const { graph, calls } = fakeGraph([conflict()], [item]);
    const { tally, asked, notes } = run(graph, [item], ["overwrite"]);

    expect(await tally).toEqual({ moved: 1, failed: 0, cancelled: 0 });
    expect(calls).toEqual(["move p -> f-dest", "list f-dest"]);
    expect(asked).toEqual([]);
    expect(notes).toEqual([]);
  });

  it("counts an overwrite whose deletion fails as failed, without moving again", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { graph, calls } = fakeGraph([conflict()], [entry("old", "Plano.docx")]);
    vi.mocked(graph.deleteItem).mockRejectedValueOnce(denied());
    const { tally } = run(graph, [entry("p", "Plano.docx")], ["overwrite"]);

    expect(await tally).toEqual({ moved: 0, failed: 1, cancelled: 0 });
    expect(calls).toEqual(["move p -> f-dest", "list f-dest", "list f-dest"]);
    expect(console.error).toHaveBeenCalledWith("Replace-on-move failed", expect.any(GraphApiError));
  });

  it.each([
    ["Plano.docx", ["Plano.docx"], "Plano (1).docx"],
    ["Plano.docx", ["Plano.docx", "Plano (1).docx"], "Plano (2).docx"],
    [".bashrc", [".bashrc"], ".bashrc (1)"],
    ["notas.", ["notas."], "notas. (1)"],
  ])("keeps both by moving %s under a free name", async (name, taken, expected) => {
    const { graph, calls } = fakeGraph(
      [conflict()],
      taken.map((n, i) => entry(`t${i}`, n)),
    );
    const { tally } = run(graph, [entry("p", name)], ["keep_both"]);

    expect(await tally).toEqual({ moved: 1, failed: 0, cancelled: 0 });
    expect(calls.at(-1)).toBe(`move p -> f-dest as ${expected}`);
  });

  it("keeps both with a new name after each conflict, and gives up after five", async () => {
    const { graph, calls } = fakeGraph(Array.from({ length: 6 }, conflict), [
      entry("t", "Plano.docx"),
    ]);
    const { tally, notes } = run(graph, [entry("p", "Plano.docx")], ["keep_both"]);

    expect(await tally).toEqual({ moved: 0, failed: 1, cancelled: 0 });
    expect(calls.filter((c) => c.includes(" as "))).toEqual(
      [1, 2, 3, 4, 5].map((n) => `move p -> f-dest as Plano (${n}).docx`),
    );
    expect(notes).toEqual([
      "Ainda existe conflito / Não foi possível encontrar um nome livre automaticamente. Tente novamente. (warning)",
    ]);
  });

  it("stops keeping both at an error that is not a conflict", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { graph, calls } = fakeGraph([conflict(), denied()], [entry("t", "Plano.docx")]);
    const { tally, notes } = run(graph, [entry("p", "Plano.docx")], ["keep_both"]);

    expect(await tally).toEqual({ moved: 0, failed: 1, cancelled: 0 });
    expect(calls.filter((c) => c.includes(" as "))).toHaveLength(1);
    expect(notes).toEqual([]);
    expect(console.error).toHaveBeenCalledWith("Rename-on-move failed", expect.any(GraphApiError));
  });
});

describe("moveSummary", () => {
  it.each([
    [
      { moved: 2, failed: 0, cancelled: 0 },
      "Sucesso",
      "2 item(ns) movido(s) com sucesso.",
      "success",
    ],
    [{ moved: 2, failed: 0, cancelled: 1 }, "Movimentação parcial", "2 ok / 1 cancelados.", "info"],
    [
      { moved: 1, failed: 2, cancelled: 0 },
      "Movimentação parcial",
      "1 ok / 2 falharam.",
      "warning",
    ],
    [{ moved: 0, failed: 0, cancelled: 3 }, "Cancelado", "Movimentação cancelada.", "info"],
    [
      { moved: 0, failed: 1, cancelled: 1 },
      "Erro ao mover",
      "Não foi possível mover os itens selecionados. Verifique as permissões.",
      "error",
    ],
  ])("%o gives %s", (tally, title, description, type) => {
    expect(moveSummary(tally)).toEqual({ title, description, type });
  });
});

describe("deleteItems and deleteSummaries", () => {
  it("deletes one after another and reports five items of which four failed", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const order: string[] = [];
    const graph = {
      deleteItem: vi.fn((_d: string, id: string) => {
        order.push(id);
        return id === "a" ? Promise.resolve() : Promise.reject(denied());
      }),
    };
    const items = ["a", "b", "c", "d", "e"].map((id) => entry(id, `${id}.txt`));

    const outcome = await deleteItems(graph, items);
    expect(order).toEqual(["a", "b", "c", "d", "e"]);
    expect(outcome).toEqual({
      deletedIds: ["a"],
      failedNames: ["b.txt", "c.txt", "d.txt", "e.txt"],
    });
    expect(deleteSummaries(5, outcome)).toEqual([
      {
        title: "Sucesso",
        description: "1 item(ns) movido(s) para a lixeira. (falhou para 4)",
        type: "warning",
      },
      {
        title: "Erro ao excluir",
        description: "Não foi possível excluir: b.txt, c.txt, d.txt...",
        type: "error",
      },
    ]);
    expect(console.error).toHaveBeenCalledWith("Delete failed for item", expect.any(GraphApiError));
  });

  it.each([
    [1, ["a"], [], ["Sucesso / Item movido para a lixeira. (success)"]],
    [2, ["a", "b"], [], ["Sucesso / 2 item(ns) movido(s) para a lixeira. (success)"]],
    [1, [], ["a.txt"], ["Erro ao excluir / Não foi possível excluir: a.txt (error)"]],
    [3, [], ["a", "b", "c"], ["Erro ao excluir / Não foi possível excluir: a, b, c (error)"]],
  ])("%i asked, %o deleted, %o failed", (asked, deletedIds, failedNames, expected) => {
    const shown = deleteSummaries(asked, { deletedIds, failedNames }).map(
      (s) => `${s.title} / ${s.description} (${s.type})`,
    );
    expect(shown).toEqual(expected);
  });
});
