import { describe, expect, it, vi } from "vitest";
import { GraphApiError, type LibraryEntry } from "../../../lib/graph";
import {
  answerConflict,
  cutOrCopy,
  pasteItems,
  pasteRenamed,
  pasteReplacing,
  type ItemClipboard,
  type PasteConflict,
  type PasteGraph,
} from "./paste";

function entry(id: string, name: string, parentId = "src"): LibraryEntry {
  return {
    id,
    name,
    kind: "file",
    driveId: "d1",
    modified: "",
    size: "",
    parentId,
  } as LibraryEntry;
}

const conflict409 = () =>
  new GraphApiError("Name already exists", 409, "nameAlreadyExists", undefined);

/** A Graph whose moves and copies fail for the ids given. */
function fakeGraph(failures: Record<string, Error> = {}) {
  const calls: string[] = [];
  const graph: PasteGraph = {
    moveItem: vi.fn((_d: string, id: string, target: string, options?: { name?: string }) => {
      calls.push(
        `move ${id} -> ${target}${options?.name === undefined ? "" : ` as ${options.name}`}`,
      );
      const failure = failures[id];
      return failure === undefined ? Promise.resolve() : Promise.reject(failure);
    }),
    copyItem: vi.fn(
      (
        _d: string,
        id: string,
        target: string,
        options?: { name?: string; conflictBehavior?: string },
      ) => {
        calls.push(
          `copy ${id} -> ${target} (${options?.conflictBehavior ?? "-"})${options?.name === undefined ? "" : ` as ${options.name}`}`,
        );
        const failure = failures[id];
        return failure === undefined ? Promise.resolve() : Promise.reject(failure);
      },
    ),
    deleteItem: vi.fn((_d: string, id: string) => {
      calls.push(`delete ${id}`);
      const failure = failures[`delete ${id}`];
      return failure === undefined ? Promise.resolve() : Promise.reject(failure);
    }),
  };
  return { graph, calls };
}

function notes() {
  const seen: string[] = [];
  const notify = (title: string, text: string, type: string) => {
    seen.push(`${type}: ${title} / ${text}`);
  };
  return { seen, notify };
}

const TARGET = { libraryId: "d1", folderId: "dst", folderName: "Destino" };
const three = [entry("a", "A.txt"), entry("b", "B.txt"), entry("c", "C.txt")];

describe("cut and copy", () => {
  it("keep a copy of the selection with the library and say so", () => {
    const { seen, notify } = notes();
    const selection = [...three];
    const cut = cutOrCopy("cut", selection, "d1", notify);
    selection.pop();
    expect(cut.items).toHaveLength(3);
    cutOrCopy("copy", three.slice(0, 1), "d1", notify);
    expect(seen).toEqual([
      "info: Itens recortados / 3 item(s) pronto(s) para mover.",
      "info: Itens copiados / 1 item(s) copiado(s).",
    ]);
  });
});

describe("pasteItems", () => {
  it("moves a cut one by one and returns the move for the undo list", async () => {
    const { graph, calls } = fakeGraph();
    const { seen, notify } = notes();
    const clipboard: ItemClipboard = { action: "cut", items: three, libraryId: "d1" };
    const outcome = await pasteItems(clipboard, TARGET, graph, notify);
    expect(calls).toEqual(["move a -> dst", "move b -> dst", "move c -> dst"]);
    expect(outcome).toEqual({
      kind: "done",
      copies: 0,
      move: {
        libraryId: "d1",
        targetFolderId: "dst",
        entries: [
          { id: "a", name: "A.txt", origin: "src" },
          { id: "b", name: "B.txt", origin: "src" },
          { id: "c", name: "C.txt", origin: "src" },
        ],
      },
    });
    expect(seen).toEqual([
      "info: Colando itens... / Processando 3 item(s).",
      "success: Movimentação concluída / 3 item(s) movido(s).",
    ]);
  });

  it("stops at a conflict in the middle: the first moved, the third untouched, no summary", async () => {
    const { graph, calls } = fakeGraph({ b: conflict409() });
    const { seen, notify } = notes();
    const outcome = await pasteItems(
      { action: "cut", items: three, libraryId: "d1" },
      TARGET,
      graph,
      notify,
    );
    expect(calls).toEqual(["move a -> dst", "move b -> dst"]);
    expect(outcome).toEqual({
      kind: "conflict",
      conflict: {
        action: "cut",
        item: three[1],
        libraryId: "d1",
        targetFolderId: "dst",
        targetFolderName: "Destino",
        moved: [{ id: "a", name: "A.txt", origin: "src" }],
      },
    });
    expect(seen).toEqual(["info: Colando itens... / Processando 3 item(s)."]);
  });

  it("tells other failures and goes on; copies are counted as started", async () => {
    const { graph, calls } = fakeGraph({ b: new GraphApiError("boom", 500, undefined, undefined) });
    const { seen, notify } = notes();
    const outcome = await pasteItems(
      { action: "copy", items: three, libraryId: "d1" },
      TARGET,
      graph,
      notify,
    );
    expect(calls).toEqual(["copy a -> dst (fail)", "copy b -> dst (fail)", "copy c -> dst (fail)"]);
    expect(outcome).toEqual({ kind: "done", move: null, copies: 2 });
    expect(seen.slice(1)).toEqual([
      "error: Erro ao colar / Falha ao processar item: B.txt",
      "success: Cópia iniciada / 2 item(s) copiado(s). Pode levar alguns segundos para aparecer.",
    ]);
  });

  it("a name its monitor reports taken stops the copy there; nothing more once the view went", async () => {
    // The copy was accepted and its monitor said the name is in use (HTTP 200, an error code).
    const taken = new GraphApiError("Name already exists", 200, "nameAlreadyExists", undefined);
    const clash = fakeGraph({ b: taken });
    const outcome = await pasteItems(
      { action: "copy", items: three, libraryId: "d1" },
      TARGET,
      clash.graph,
      notes().notify,
    );
    expect(outcome.kind).toBe("conflict");
    expect(clash.calls).toEqual(["copy a -> dst (fail)", "copy b -> dst (fail)"]);

    const gone = new AbortController();
    const copied: string[] = [];
    const stopping: PasteGraph = {
      ...fakeGraph().graph,
      copyItem: (_d, id, _t, options) => {
        copied.push(id);
        expect(options?.signal).toBe(gone.signal);
        gone.abort();
        return Promise.resolve();
      },
    };
    await pasteItems(
      { action: "copy", items: three, libraryId: "d1" },
      TARGET,
      stopping,
      notes().notify,
      gone.signal,
    );
    expect(copied).toEqual(["a"]);
  });

  it("each moved entry is undone to its own folder, the root without a parent id", async () => {
    const { graph } = fakeGraph();
    const { notify } = notes();
    const item = { ...entry("a", "A.txt") };
    delete item.parentId;
    const outcome = await pasteItems(
      { action: "cut", items: [item, entry("b", "B.txt", "other")], libraryId: "d1" },
      TARGET,
      graph,
      notify,
    );
    expect(outcome).toMatchObject({
      move: {
        entries: [
          { id: "a", origin: "root" },
          { id: "b", origin: "other" },
        ],
      },
    });
  });

  it("refuses another library and touches nothing", async () => {
    const { graph, calls } = fakeGraph();
    const { seen, notify } = notes();
    const outcome = await pasteItems(
      { action: "cut", items: three, libraryId: "d2" },
      TARGET,
      graph,
      notify,
    );
    expect(outcome).toEqual({ kind: "refused" });
    expect(calls).toEqual([]);
    expect(seen).toEqual([
      "warning: Não foi possível colar / Cole apenas dentro da mesma biblioteca.",
    ]);
  });
});

describe("the conflict dialog's answers", () => {
  const cut: PasteConflict = {
    action: "cut",
    item: three[0] as LibraryEntry,
    libraryId: "d1",
    targetFolderId: "dst",
    targetFolderName: "Destino",
    moved: [],
  };
  const copy: PasteConflict = { ...cut, action: "copy" };
  const loaded = [entry("x", "A.txt", "dst"), entry("a", "A.txt")];

  it.each<[string, PasteConflict, string, Record<string, Error>, boolean, string[], string]>([
    [
      "rename a cut",
      cut,
      "  A (1).txt ",
      {},
      true,
      ["move a -> dst as A (1).txt"],
      'success: Movido com novo nome / O item foi movido como "A (1).txt".',
    ],
    [
      "rename a copy",
      copy,
      "A (1).txt",
      {},
      true,
      ["copy a -> dst (fail) as A (1).txt"],
      'success: Copiado com novo nome / Uma cópia foi criada como "A (1).txt".',
    ],
    [
      "a blank name",
      cut,
      "   ",
      {},
      false,
      [],
      "warning: Nome inválido / Informe um nome para renomear antes de colar.",
    ],
    [
      "the new name is taken too",
      cut,
      "B.txt",
      { a: conflict409() },
      false,
      ["move a -> dst as B.txt"],
      "warning: Ainda existe conflito / Já existe um item com esse novo nome. Escolha outro nome.",
    ],
    [
      "another failure",
      copy,
      "Z.txt",
      { a: new Error("down") },
      false,
      ["copy a -> dst (fail) as Z.txt"],
      "error: Erro / Falha ao renomear e colar o item.",
    ],
  ])("%s", async (_, conflict, name, failures, ok, expectedCalls, note) => {
    const { graph, calls } = fakeGraph(failures);
    const { seen, notify } = notes();
    await expect(pasteRenamed(conflict, name, graph, notify)).resolves.toBe(ok);
    expect(calls).toEqual(expectedCalls);
    expect(seen).toEqual([note]);
  });

  it.each<
    [
      string,
      PasteConflict,
      readonly LibraryEntry[],
      Record<string, Error>,
      boolean,
      string[],
      string,
    ]
  >([
    [
      "replace with a cut",
      cut,
      loaded,
      {},
      true,
      ["delete x", "move a -> dst"],
      'success: Substituído / O item "A.txt" substituiu o existente.',
    ],
    [
      "replace with a copy",
      copy,
      loaded,
      {},
      true,
      ["delete x", "copy a -> dst (fail)"],
      'success: Substituído / Uma nova cópia de "A.txt" foi criada substituindo o existente.',
    ],
    [
      "nothing of that name but itself",
      cut,
      [entry("a", "A.txt")],
      {},
      false,
      [],
      "warning: Não foi possível substituir / Não encontrei o item existente na pasta atual.",
    ],
    [
      "the delete fails",
      cut,
      loaded,
      { "delete x": new Error("no") },
      false,
      ["delete x"],
      "error: Erro / Falha ao substituir o item existente.",
    ],
  ])("%s", async (_, conflict, folder, failures, ok, expectedCalls, note) => {
    const { graph, calls } = fakeGraph(failures);
    const { seen, notify } = notes();
    await expect(pasteReplacing(conflict, folder, graph, notify)).resolves.toBe(ok);
    expect(calls).toEqual(expectedCalls);
    expect(seen).toEqual([note]);
  });

  // A cut of b, a (the clash) and c from two folders: b moved first, from "elsewhere".
  const midway: PasteConflict = {
    ...cut,
    moved: [{ id: "b", name: "B.txt", origin: "elsewhere" }],
  };
  const before = { id: "b", name: "B.txt", origin: "elsewhere" };
  it.each<
    [
      string,
      PasteConflict,
      "rename" | "replace" | "cancel",
      Record<string, Error>,
      boolean,
      object[],
    ]
  >([
    [
      "rename after an earlier move",
      midway,
      "rename",
      {},
      true,
      [before, { id: "a", name: "A (1).txt", origin: "src" }],
    ],
    [
      "replace after an earlier move",
      midway,
      "replace",
      {},
      true,
      [before, { id: "a", name: "A.txt", origin: "src" }],
    ],
    ["a replace alone", cut, "replace", {}, true, [{ id: "a", name: "A.txt", origin: "src" }]],
    ["cancel keeps the earlier move", midway, "cancel", {}, false, [before]],
    [
      "a failed rename keeps the earlier move",
      midway,
      "rename",
      { a: conflict409() },
      false,
      [before],
    ],
    ["a copy moves nothing", { ...copy, moved: [] }, "rename", {}, true, []],
    ["cancel with nothing moved", cut, "cancel", {}, false, []],
  ])("the undo record: %s", async (_, conflict, choice, failures, pasted, entries) => {
    const { graph } = fakeGraph(failures);
    const { notify } = notes();
    const answered = await answerConflict(choice, conflict, " A (1).txt", loaded, graph, notify);
    expect(answered.pasted).toBe(pasted);
    expect(answered.move).toEqual(
      entries.length === 0 ? null : { libraryId: "d1", targetFolderId: "dst", entries },
    );
  });
});
