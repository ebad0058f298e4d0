// Operations that end after the user has moved to another folder: the refresh each one asks for
// lists the folder shown when it runs, never the folder the operation started in.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, uninstallFakeHost, type FakeHost } from "../../host/fake";
import type { BrivantaActionTable } from "../../services/actions";
import { bodyText, graphError, jsonReply, scriptedFetch } from "../../test/fetchStub";
import { dragWithPointer } from "../../test/pointerDrag";
import { browserProps, mountBrowser, row, settled, shownNames, trail } from "./testProps";

interface Item {
  id: string;
  name: string;
  parent: string;
  folder?: boolean;
}

let items: Item[];
let graph: ReturnType<typeof scriptedFetch>;
let host: FakeHost;
/** What waits for `release`: Graph's moves ("PATCH"), deletions ("DELETE"), the host's zip. */
let holding: Set<string>;
let release: () => void;
let released: Promise<void>;

function hold(what: string) {
  holding.add(what);
}

function children(parent: string) {
  return items
    .filter((i) => i.parent === parent)
    .map((i) => ({
      id: i.id,
      name: i.name,
      ...(i.folder === true ? { folder: {} } : { file: {}, size: 1 }),
      parentReference: { id: parent, driveId: "d1" },
    }));
}

async function held(what: string): Promise<void> {
  if (holding.has(what)) await released;
}

beforeEach(() => {
  window.localStorage.clear();
  items = [
    { id: "p1", name: "Pasta", parent: "root", folder: true },
    { id: "p2", name: "Outra", parent: "root", folder: true },
    { id: "a", name: "a.txt", parent: "root" },
    { id: "b", name: "b.txt", parent: "root" },
    { id: "c", name: "c.txt", parent: "p1" },
  ];
  holding = new Set();
  released = new Promise((resolve) => {
    release = resolve;
  });
  graph = scriptedFetch([
    {
      url: /\/drives\/d1\/(root|items\/([^/?]+))\/children/,
      reply: (r) => {
        const parent = /items\/([^/?]+)\/children/.exec(r.url)?.[1] ?? "root";
        if (parent !== "root" && !items.some((i) => i.id === parent)) {
          return graphError(404, "itemNotFound", "Item not found");
        }
        return jsonReply(200, { value: children(parent) });
      },
    },
    {
      method: "PATCH",
      url: /\/drives\/d1\/items\/([^/?]+)$/,
      reply: async (r) => {
        await held("PATCH");
        const id = /items\/([^/?]+)$/.exec(r.url)?.[1] ?? "";
        const body = JSON.parse(bodyText(r)) as { parentReference?: { id?: string } };
        const item = items.find((i) => i.id === id);
        if (item === undefined) return graphError(404, "itemNotFound", "Item not found");
        item.parent = body.parentReference?.id ?? "root";
        return jsonReply(200, { id });
      },
    },
    {
      method: "DELETE",
      url: /\/drives\/d1\/items\/([^/?]+)$/,
      reply: async (r) => {
        await held("DELETE");
        const id = /items\/([^/?]+)$/.exec(r.url)?.[1] ?? "";
        items = items.filter((i) => i.id !== id);
        return new Response(null, { status: 204 });
      },
    },
    { url: /get-user-data-app/, reply: () => jsonReply(200, {}) },
    { method: "POST", url: /save-user-data-app/, reply: () => jsonReply(200, {}) },
  ]);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => graph.fetch(input as string, init));
  host = installFakeHost();
  host.httpHandler = () => ({ status: 200, body: "{}" });
  host.handle("zip_and_upload_to_sharepoint", async () => {
    await held("zip");
    return { zip_name: "lote.zip" };
  });
  document.elementFromPoint = () => null;
});

afterEach(() => {
  uninstallFakeHost();
  vi.restoreAllMocks();
});

/** The action table's operations that the browser follows with a refresh, held on request. */
function actionTable(): BrivantaActionTable {
  const done = () => Promise.resolve();
  const later = async (what: string) => {
    await held(what);
  };
  return {
    documents: {
      openInApp: done,
      openInWeb: done,
      addToFavorites: () => later("favorite"),
      removeFromFavorites: done,
      moveTo: done,
      rename: () => later("rename"),
      download: done,
      delete: done,
    },
    libraries: {
      refresh: done,
      upload: async () => {
        await held("upload");
        return [];
      },
      createFolder: done,
    },
  };
}

const listings = () => graph.requests.filter((r) => r.url.includes("/children")).length;

function check(name: string) {
  fireEvent.click(within(row(name)).getByRole("checkbox"));
}

function barButton(name: string): HTMLElement {
  return within(screen.getByRole("toolbar", { name: "Seleção" })).getByRole("button", { name });
}

const key = (k: string, init: KeyboardEventInit = {}) =>
  fireEvent.keyDown(window, { key: k, ...init });

/** Drags `name` with the pointer onto the row of `folder`. */
function dragOnto(name: string, folder: string) {
  dragWithPointer(row(name), row(folder));
}

/** Each starts an operation in the library root that ends only on `release`, the root still shown. */
const operations: [string, () => Promise<void>][] = [
  [
    "a zip into the folder",
    async () => {
      hold("zip");
      check("a.txt");
      fireEvent.click(barButton("Compactar no SharePoint"));
      fireEvent.click(screen.getByRole("button", { name: "Compactar" }));
      await waitFor(() => {
        expect(host.callsOf("zip_and_upload_to_sharepoint")).toHaveLength(1);
      });
    },
  ],
  [
    "a move by the pointer",
    () => {
      hold("PATCH");
      dragOnto("a.txt", "Outra");
      return Promise.resolve();
    },
  ],
  [
    "an undo",
    async () => {
      dragOnto("a.txt", "Outra");
      await waitFor(() => {
        expect(shownNames()).not.toContain("a.txt");
      });
      hold("PATCH");
      key("z", { ctrlKey: true });
    },
  ],
  [
    "a rename (F2)",
    () => {
      hold("rename");
      check("a.txt");
      key("F2");
      return Promise.resolve();
    },
  ],
  [
    "a favourite from the menu",
    () => {
      hold("favorite");
      fireEvent.click(within(row("a.txt")).getByRole("button", { name: "Mais ações para a.txt" }));
      fireEvent.click(screen.getByRole("menuitem", { name: "Adicionar aos Favoritos" }));
      return Promise.resolve();
    },
  ],
  [
    "files pasted from the system clipboard",
    () => {
      hold("upload");
      fireEvent.paste(document.body, {
        clipboardData: { files: [new File(["x"], "colado.txt")], types: ["Files"] },
      });
      return Promise.resolve();
    },
  ],
  [
    "entries cut and pasted into another folder",
    async () => {
      check("a.txt");
      key("x", { ctrlKey: true });
      fireEvent.click(row("Outra"));
      await settled();
      hold("PATCH");
      key("v", { ctrlKey: true });
      fireEvent.click(screen.getByRole("button", { name: "Voltar" }));
    },
  ],
  [
    "the delete dialog's success",
    async () => {
      hold("DELETE");
      check("a.txt");
      fireEvent.click(barButton("Excluir"));
      const dialog = await screen.findByRole("dialog");
      fireEvent.click(within(dialog).getByRole("button", { name: "Excluir" }));
      await waitFor(() => {
        expect(graph.requests.some((r) => r.method === "DELETE")).toBe(true);
      });
    },
  ],
];

describe("a refresh after the user moved to another folder", () => {
  it.each(operations)("%s lists the folder shown when it ends", async (_name, start) => {
    await mountBrowser(browserProps(), "b.txt", { actions: actionTable() });
    await settled();
    await start();
    // The user opens "Pasta" while the operation runs.
    fireEvent.click(row("Pasta"));
    await waitFor(() => {
      expect(shownNames()).toEqual(["c.txt"]);
    });
    await settled();
    const before = listings();
    release();
    await waitFor(() => {
      expect(listings()).toBeGreaterThan(before);
    });
    await settled();
    expect(shownNames()).toEqual(["c.txt"]);
    expect(screen.getByText("1 itens")).toBeInTheDocument();
  });

  it("shows the library root when the folder shown is deleted while its refresh runs", async () => {
    await mountBrowser(browserProps(), "b.txt", { actions: actionTable() });
    await settled();
    fireEvent.click(row("Pasta"));
    await waitFor(() => {
      expect(shownNames()).toEqual(["c.txt"]);
    });
    await settled();
    // Deleted on the server meanwhile; the refresh ("Atualizar") finds it gone.
    items = items.filter((i) => i.id !== "p1" && i.parent !== "p1");
    fireEvent.click(screen.getByRole("button", { name: "Atualizar" }));
    await waitFor(() => {
      expect(shownNames()).toEqual(["Outra", "a.txt", "b.txt"]);
    });
    await settled();
    expect(trail()).toEqual(["Documentos"]);
  });
});
