import { describe, expect, it, vi } from "vitest";
import { runDropBatch, type DropDeps, type DropUploadArgs } from "./batch";
import type { LocalTree } from "./folderPlan";
import { tree } from "./testSupport";

/** A host and a Graph of one drive: folders by id, the upload answers from a script. */
function fakeDeps(overrides: Partial<DropDeps> = {}) {
  const notes: string[] = [];
  const uploads: DropUploadArgs[] = [];
  const tokens = ["t1", "t2", "t3", "t4", "t5", "t6"];
  const deps: DropDeps = {
    acquireToken: vi.fn(() => Promise.resolve(tokens.shift() ?? "t")),
    listLocalFolderTree: () => Promise.reject(new Error("not a folder")),
    uploadFile: (args) => {
      uploads.push(args);
      return Promise.resolve({ success: true });
    },
    getItem: (_drive, id) => Promise.resolve({ id, folder: {} }),
    getFolderByPath: () => Promise.reject(new Error("404")),
    ensureFolder: (_drive, parentId, name) => Promise.resolve({ id: `${parentId}/${name}` }),
    confirm: () => Promise.resolve(true),
    askConflict: () => Promise.resolve("keep_both"),
    notify: (title, text, kind) => {
      notes.push(`${title} / ${text} (${kind})`);
    },
    startPanel: vi.fn(),
    refreshAll: vi.fn(),
    newBatchId: () => "lote",
    ...overrides,
  };
  return { deps, notes, uploads };
}

const BATCH = {
  driveId: "d1",
  destinationId: "f1",
  destinationName: "Projetos",
  destinationPath: "Projetos",
};

describe("a drop batch", () => {
  it("sends each file with its own token lookup, index and batch, and sums up", async () => {
    const { deps, notes, uploads } = fakeDeps();
    await runDropBatch(deps, { ...BATCH, paths: ["/h/a.txt", "/h/b:c.txt"] });
    expect(uploads).toEqual([
      {
        token: "t1",
        filePath: "/h/a.txt",
        driveId: "d1",
        parentId: "f1",
        batchId: "lote",
        totalFiles: 2,
        fileIndex: 0,
        conflictBehavior: "fail",
      },
      {
        token: "t2",
        filePath: "/h/b:c.txt",
        driveId: "d1",
        parentId: "f1",
        batchId: "lote",
        totalFiles: 2,
        fileIndex: 1,
        conflictBehavior: "fail",
        targetName: "b_c.txt",
      },
    ]);
    expect(deps.startPanel).toHaveBeenCalledWith("lote", 2);
    expect(notes).toEqual([
      "Upload concluído / 2 arquivo(s) enviado(s). (success)",
      'Nome ajustado / 1 arquivo(s) tiveram caracteres inválidos substituídos por "_". (info)',
    ]);
    expect(deps.refreshAll).toHaveBeenCalledTimes(1);
  });

  it("names the entries the host refused in its summary and sends none of them", async () => {
    const { deps, notes, uploads } = fakeDeps();
    const refused = [
      { path: "/home/ana/.ssh/id_rsa", reason: "Arquivos ocultos não são enviados." },
      { path: "file://remotehost/etc/passwd", reason: "Não é um arquivo deste computador." },
    ];
    await runDropBatch(deps, { ...BATCH, paths: ["/h/a.txt"], refused });
    expect(uploads.map((u) => u.filePath)).toEqual(["/h/a.txt"]);
    expect(notes).toEqual([
      "Upload concluído com pendências / 1 arquivo(s) enviado(s) (2 erro(s)). (warning)",
      "Falha em alguns arquivos / /home/ana/.ssh/id_rsa: Arquivos ocultos não são enviados. | file://remotehost/etc/passwd: Não é um arquivo deste computador. (error)",
    ]);

    // Nothing granted at all: nothing is sent, and the refusals are the summary.
    const alone = fakeDeps();
    await runDropBatch(alone.deps, { ...BATCH, paths: [], refused: refused.slice(0, 1) });
    expect(alone.uploads).toEqual([]);
    expect(alone.notes).toEqual([
      "Nada foi enviado / /home/ana/.ssh/id_rsa: Arquivos ocultos não são enviados. (error)",
    ]);
  });

  it("uploads nothing when the destination is gone", async () => {
    const { deps, notes, uploads } = fakeDeps({
      getItem: () => Promise.reject(new Error("itemNotFound")),
    });
    await runDropBatch(deps, { ...BATCH, paths: ["/h/a.txt"] });
    expect(uploads).toEqual([]);
    expect(notes).toEqual([
      "Pasta de destino não encontrada / A pasta onde você soltou não existe mais no SharePoint. Nada foi enviado — a lista foi atualizada, tente de novo. (error)",
    ]);
    expect(deps.refreshAll).toHaveBeenCalledTimes(1);
  });

  it("finds a destination that moved by its path, and sends a file once more where the path now leads", async () => {
    const { deps, notes, uploads } = fakeDeps({
      getItem: () => Promise.resolve({ id: "f1" }), // no folder facet: looked up by path
      getFolderByPath: () => Promise.resolve({ id: "f2" }),
      uploadFile: (args) => {
        uploads.push(args);
        return args.parentId === "f1"
          ? Promise.reject(new Error('Upload failed [404]: {"error":{"code":"itemNotFound"}}'))
          : Promise.resolve({});
      },
    });
    await runDropBatch(deps, { ...BATCH, paths: ["/h/a.txt"] });
    expect(uploads.map((u) => u.parentId)).toEqual(["f1", "f2"]);
    expect(notes).toEqual(["Upload concluído / 1 arquivo(s) enviado(s). (success)"]);
  });

  it("settles conflicts as answered and reports what failed", async () => {
    const answers = ["cancel", "overwrite", "keep_both"] as const;
    let asked = 0;
    const { deps, notes, uploads } = fakeDeps({
      askConflict: () => Promise.resolve(answers[asked++] ?? "cancel"),
      uploadFile: (args) => {
        uploads.push(args);
        if (args.filePath === "/h/erro.txt")
          return Promise.reject(new Error('Upload failed [500]: {"error":{"message":"Falhou"}}'));
        if (args.conflictBehavior === "fail")
          return Promise.reject(new Error("Upload failed [409]: nameAlreadyExists"));
        return Promise.resolve({});
      },
    });
    await runDropBatch(deps, {
      ...BATCH,
      paths: ["/h/a.txt", "/h/b.txt", "/h/c.txt", "/h/erro.txt"],
    });
    expect(uploads.map((u) => `${u.filePath}:${u.conflictBehavior}`)).toEqual([
      "/h/a.txt:fail",
      "/h/b.txt:fail",
      "/h/b.txt:replace",
      "/h/c.txt:fail",
      "/h/c.txt:rename",
      "/h/erro.txt:fail",
    ]);
    expect(notes).toEqual([
      "Upload concluído com pendências / 2 arquivo(s) enviado(s) (1 cancelado(s), 1 erro(s)). (warning)",
      "Falha em alguns arquivos / erro.txt: Falhou (error)",
    ]);
  });

  it("expands folders, asks before a large one, and reports unreadable entries", async () => {
    const trees: Record<string, LocalTree> = {
      "/h/grande": tree({ rootName: "grande", totalFiles: 501 }),
      "/h/Projeto": tree({
        rootName: "Projeto",
        dirs: ["sub"],
        files: [{ relativePath: "sub/a.txt", absolutePath: "/h/Projeto/sub/a.txt" }],
        totalFiles: 1,
        skipped: ["/h/Projeto/link"],
      }),
    };
    const confirm = vi.fn(() => Promise.resolve(false));
    const { deps, notes, uploads } = fakeDeps({
      confirm,
      listLocalFolderTree: (path) =>
        trees[path] === undefined ? Promise.reject(new Error("no")) : Promise.resolve(trees[path]),
    });
    await runDropBatch(deps, { ...BATCH, paths: ["/h/grande", "/h/Projeto"] });
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(uploads.map((u) => [u.filePath, u.parentId])).toEqual([
      ["/h/Projeto/sub/a.txt", "f1/Projeto/sub"],
    ]);
    expect(notes).toEqual([
      "Upload concluído com pendências / 1 arquivo(s) enviado(s) (1 erro(s)). (warning)",
      "Falha em alguns arquivos / Projeto: 1 item(ns) ignorado(s) por falta de permissão ou por serem atalhos. (error)",
    ]);
  });

  it("takes the dropped paths in their order however the host's answers about them come in", async () => {
    const answers = new Map<string, (tree: LocalTree | null) => void>();
    const { deps, uploads } = fakeDeps({
      listLocalFolderTree: (path) =>
        new Promise((resolve, reject) => {
          answers.set(path, (tree) => {
            if (tree === null) reject(new Error("not a folder"));
            else resolve(tree);
          });
        }),
    });
    const folder = (name: string) =>
      tree({
        rootName: name,
        files: [{ relativePath: "a.txt", absolutePath: `/h/${name}/a.txt` }],
        totalFiles: 1,
      });
    const done = runDropBatch(deps, { ...BATCH, paths: ["/h/A", "/h/solto.txt", "/h/B"] });
    await vi.waitFor(() => {
      expect(answers.size).toBe(3);
    });
    answers.get("/h/B")?.(folder("B"));
    answers.get("/h/solto.txt")?.(null);
    answers.get("/h/A")?.(folder("A"));
    await done;
    expect(uploads.map((u) => [u.filePath, u.parentId])).toEqual([
      ["/h/A/a.txt", "f1/A"],
      ["/h/solto.txt", "f1"],
      ["/h/B/a.txt", "f1/B"],
    ]);
  });

  it("a folder of empty folders makes them and ends without a summary; a failed one says why", async () => {
    const empty = tree({ rootName: "Vazia", dirs: ["a", "a/b"] });
    const made: string[] = [];
    const { deps, notes, uploads } = fakeDeps({
      listLocalFolderTree: () => Promise.resolve(empty),
      ensureFolder: (_d, parentId, name) => {
        made.push(name);
        return Promise.resolve({ id: `${parentId}/${name}` });
      },
    });
    await runDropBatch(deps, { ...BATCH, paths: ["/h/Vazia"] });
    expect(made).toEqual(["Vazia", "a", "b"]);
    expect(uploads).toEqual([]);
    expect(notes).toEqual([]);
    expect(deps.startPanel).toHaveBeenCalledWith(null, 0);

    const failing = fakeDeps({
      listLocalFolderTree: () => Promise.resolve(empty),
      ensureFolder: () => Promise.reject(new Error("Acesso negado")),
    });
    await runDropBatch(failing.deps, { ...BATCH, paths: ["/h/Vazia"] });
    expect(failing.notes).toEqual(["Não foi possível enviar a pasta / Acesso negado (error)"]);
  });
});
