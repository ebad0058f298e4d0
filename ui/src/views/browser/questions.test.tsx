// Two operations that ask the user something at the same time (drops, pasted uploads, moves): the
// questions are asked in the order they came, each in its own dialog with its own element id, and
// every operation gets its own answer and ends with its own summary.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, uninstallFakeHost, type FakeHost } from "../../host/fake";
import { NATIVE_UPLOAD_CONFLICT_DIALOG_ID, UPLOAD_CONFLICT_DIALOG_ID } from "../../lib/dialogIds";
import { graphError, jsonReply, scriptedFetch } from "../../test/fetchStub";
import { dragWithPointer } from "../../test/pointerDrag";
import { browserProps, mountBrowser, notes, row } from "./testProps";

let host: FakeHost;
let graph: ReturnType<typeof scriptedFetch>;
/** Each name's operation waits at its gate until the test opens it; `passed` once it went on. */
let gates: Map<string, { opened: Promise<void>; open: () => void }>;
let passed: Set<string>;

async function through(name: string): Promise<void> {
  await gate(name).opened;
  passed.add(name);
}

function gate(name: string) {
  let found = gates.get(name);
  if (found === undefined) {
    let open: () => void = () => undefined;
    const opened = new Promise<void>((resolve) => {
      open = resolve;
    });
    found = { opened, open };
    gates.set(name, found);
  }
  return found;
}
/** Names whose first upload (or move) meets a file of that name. */
const CLASHING = new Set(["um.txt", "dois.txt", "colado.txt", "a.txt", "b.txt"]);

beforeEach(() => {
  window.localStorage.clear();
  gates = new Map();
  passed = new Set();
  graph = scriptedFetch([
    {
      url: /\/drives\/d1\/root\/children/,
      reply: () =>
        jsonReply(200, {
          value: [
            { id: "p1", name: "Pasta", folder: {} },
            { id: "a", name: "a.txt", file: {}, size: 1 },
            { id: "b", name: "b.txt", file: {}, size: 1 },
          ],
        }),
    },
    {
      url: /\/drives\/d1\/items\/p1\/children/,
      reply: () =>
        jsonReply(200, {
          value: [
            { id: "a2", name: "a.txt", file: {}, size: 1 },
            { id: "b2", name: "b.txt", file: {}, size: 1 },
          ],
        }),
    },
    {
      method: "PATCH",
      url: /\/drives\/d1\/items\/[ab]$/,
      reply: async (r) => {
        await through(`${r.url.at(-1) ?? ""}.txt`);
        return graphError(409, "nameAlreadyExists", "Name already exists");
      },
    },
    {
      method: "PUT",
      url: /\/drives\/d1\/root:\/([^:]+):\/content/,
      reply: async (r) => {
        const name = decodeURIComponent(/root:\/([^:]+):/.exec(r.url)?.[1] ?? "");
        if (!r.url.endsWith("conflictBehavior=fail")) {
          return jsonReply(201, { id: `new-${name}`, name, file: {} });
        }
        await through(name);
        if (CLASHING.has(name)) return graphError(409, "nameAlreadyExists", "already exists");
        return graphError(500, "generalException", "Servidor indisponível");
      },
    },
    {
      method: "POST",
      url: /\/children$/,
      reply: () => jsonReply(201, { id: "made", name: "Grande", folder: {} }),
    },
    { url: /get-user-data-app/, reply: () => jsonReply(200, {}) },
    { method: "POST", url: /save-user-data-app/, reply: () => jsonReply(200, {}) },
  ]);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => graph.fetch(input as string, init));
  host = installFakeHost();
  host.httpHandler = () => ({ status: 200, body: "{}" });
  host.handle("get_cursor_position_client", () => null);
  host.handle("list_local_folder_tree", async ({ folderPath }) => {
    if (folderPath !== "/home/ana/Grande") throw new Error("Not a directory");
    await through("Grande");
    return {
      rootName: "Grande",
      dirs: [],
      files: [{ relativePath: "f.txt", absolutePath: "/home/ana/Grande/f.txt", size: 1 }],
      totalFiles: 501,
      totalBytes: 1,
      skipped: [],
    };
  });
  host.handle("upload_file_to_sharepoint", async ({ filePath, conflictBehavior }) => {
    const name = filePath.split("/").at(-1) ?? "";
    if (conflictBehavior === "fail" && CLASHING.has(name)) {
      await through(name);
      throw new Error(`nameAlreadyExists: ${name}`);
    }
    return { success: true, message: "File uploaded successfully" };
  });
  document.elementFromPoint = () => null;
});

afterEach(() => {
  uninstallFakeHost();
  vi.restoreAllMocks();
});

/** An operation that asks once `release` lets it go on. */
interface Asker {
  /** Its gate. */
  name: string;
  start: () => Promise<void>;
  /** The dialog's element id, when the question has a fixed one, and a text it shows. */
  id: string | null;
  shows: string;
  /** The button that answers. */
  answer: string;
  /** The notification that ends the operation. */
  summary: string;
}

function drop(path: string) {
  act(() => {
    host.emit("brivanta://file-drop", { paths: [path], position: null });
  });
}

const dropped = (name: string): Asker => ({
  name,
  start: async () => {
    const before = host.callsOf("upload_file_to_sharepoint").length;
    drop(`/home/ana/${name}`);
    await waitFor(() => {
      expect(host.callsOf("upload_file_to_sharepoint").length).toBe(before + 1);
    });
  },
  id: NATIVE_UPLOAD_CONFLICT_DIALOG_ID,
  shows: name,
  answer: "Manter ambos",
  summary: "Upload concluído / 1 arquivo(s) enviado(s).",
});

function paste(name: string) {
  fireEvent.paste(document.body, {
    clipboardData: { files: [new File(["x"], name)], types: ["Files"] },
  });
}

const pasted = (name: string): Asker => ({
  name,
  start: async () => {
    paste(name);
    await waitFor(() => {
      expect(graph.requests.some((r) => r.method === "PUT" && r.url.includes(name))).toBe(true);
    });
  },
  id: CLASHING.has(name) ? UPLOAD_CONFLICT_DIALOG_ID : null,
  shows: CLASHING.has(name) ? name : `Falha ao enviar "${name}"`,
  answer: CLASHING.has(name) ? "Manter ambos" : "OK",
  summary: CLASHING.has(name)
    ? "Upload concluído / 1 arquivo(s) enviado(s) (1 duplicado(s))."
    : "Upload não realizado / Nenhum arquivo foi enviado (1 erro(s)).",
});

const largeFolder: Asker = {
  name: "Grande",
  start: async () => {
    drop("/home/ana/Grande");
    await waitFor(() => {
      expect(host.callsOf("list_local_folder_tree")).toHaveLength(1);
    });
  },
  id: null,
  shows: 'A pasta "Grande" tem 501 arquivos',
  answer: "Continuar",
  summary: "Upload concluído / 1 arquivo(s) enviado(s).",
};

const moved = (name: string): Asker => ({
  name,
  start: async () => {
    dragWithPointer(row(name), row("Pasta"));
    await waitFor(() => {
      expect(
        graph.requests.some((r) => r.method === "PATCH" && r.url.endsWith(`/${name[0]}`)),
      ).toBe(true);
    });
  },
  id: NATIVE_UPLOAD_CONFLICT_DIALOG_ID,
  shows: name,
  answer: "Cancelar",
  summary: "Cancelado / Movimentação cancelada.",
});

const count = (text: string) => notes().filter((note) => note === text).length;

function shown(asker: Asker) {
  // One question at a time.
  expect(screen.getAllByRole("dialog")).toHaveLength(1);
  const dialog = screen.getByRole("dialog");
  expect(dialog).toHaveTextContent(asker.shows);
  if (asker.id !== null) expect(dialog.id).toBe(asker.id);
}

async function answer(asker: Asker, summariesBefore: number) {
  fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: asker.answer }));
  await waitFor(() => {
    expect(count(asker.summary)).toBe(summariesBefore + 1);
  });
}

describe("two operations asking at once", () => {
  it.each<[string, Asker, Asker]>([
    ["two drops, each with a name taken", dropped("um.txt"), dropped("dois.txt")],
    ["a drop and a pasted file, each with a name taken", dropped("um.txt"), pasted("colado.txt")],
    [
      "a pasted file that fails and a drop with a name taken",
      pasted("ruim.txt"),
      dropped("um.txt"),
    ],
    ["a large folder dropped and a drop with a name taken", largeFolder, dropped("um.txt")],
    ["two moves, each with a name taken", moved("a.txt"), moved("b.txt")],
    ["a pasted file and a move, each with a name taken", pasted("colado.txt"), moved("a.txt")],
  ])("%s: asked in turn, each ends with its summary", async (_case, first, second) => {
    await mountBrowser(browserProps(), "a.txt");
    await first.start();
    await second.start();
    gate(first.name).open();
    await waitFor(() => {
      shown(first);
    });
    // The second asks while the first's question is open: it waits its turn.
    gate(second.name).open();
    await waitFor(() => {
      expect(passed.has(second.name)).toBe(true);
    });
    shown(first);
    await answer(first, 0);
    await waitFor(() => {
      shown(second);
    });
    await answer(second, first.summary === second.summary ? 1 : 0);
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
    });
  });
});
