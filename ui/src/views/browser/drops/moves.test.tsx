// Moving the browser's entries with the pointer onto a folder, the conflict question, Ctrl+Z,
// and a drop of entries in the program's own data type, over a small in-memory library.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, uninstallFakeHost } from "../../../host/fake";
import type { DriveSummary } from "../../../lib/graph";
import { ENTRY_DRAG_TYPE } from "../../../lib/moves";
import { bodyText, graphError, jsonReply, scriptedFetch } from "../../../test/fetchStub";
import { browserProps, mountBrowser, notes, row } from "../testProps";

interface Item {
  id: string;
  name: string;
  parent: string;
  folder?: boolean;
}

const D1: DriveSummary = { id: "d1", name: "Documentos" };
const D2: DriveSummary = { id: "d2", name: "Contratos" };
let items: Item[];
let deleted: string[];
let graph: ReturnType<typeof scriptedFetch>;

function children(parent: string) {
  return items
    .filter((i) => i.parent === parent)
    .map((i) => ({
      id: i.id,
      name: i.name,
      ...(i.folder === true ? { folder: {} } : { file: {}, size: 1 }),
      parentReference: { id: parent === "root" ? "root-id" : parent, driveId: "d1" },
    }));
}

beforeEach(() => {
  window.localStorage.clear();
  items = [
    { id: "p1", name: "Pasta", parent: "root", folder: true },
    { id: "p2", name: "Outra", parent: "root", folder: true },
    { id: "a", name: "a.txt", parent: "root" },
    { id: "b", name: "b.txt", parent: "root" },
    { id: "old-b", name: "b.txt", parent: "p1" },
  ];
  deleted = [];
  graph = scriptedFetch([
    {
      url: /\/drives\/d1\/(root|items\/([^/?]+))\/children/,
      reply: (r) =>
        jsonReply(200, { value: children(/items\/([^/?]+)\/children/.exec(r.url)?.[1] ?? "root") }),
    },
    { url: /\/drives\/d2\/root\/children/, reply: () => jsonReply(200, { value: [] }) },
    {
      method: "PATCH",
      url: /\/drives\/d1\/items\/([^/?]+)$/,
      reply: (r) => {
        const id = /items\/([^/?]+)$/.exec(r.url)?.[1] ?? "";
        const body = JSON.parse(bodyText(r)) as {
          name?: string;
          parentReference: { id?: string; path?: string };
        };
        const to = body.parentReference.id ?? "root";
        const item = items.find((i) => i.id === id);
        if (item === undefined) return graphError(404, "itemNotFound", "Item not found");
        const name = body.name ?? item.name;
        if (items.some((i) => i.parent === to && i.name === name && i.id !== id)) {
          return graphError(409, "nameAlreadyExists", "Name already exists");
        }
        item.parent = to;
        item.name = name;
        return jsonReply(200, { id });
      },
    },
    {
      method: "DELETE",
      url: /\/drives\/d1\/items\/([^/?]+)$/,
      reply: (r) => {
        const id = /items\/([^/?]+)$/.exec(r.url)?.[1] ?? "";
        deleted.push(id);
        items = items.filter((i) => i.id !== id);
        return new Response(null, { status: 204 });
      },
    },
    { url: /get-user-data-app/, reply: () => jsonReply(200, {}) },
    { method: "POST", url: /save-user-data-app/, reply: () => jsonReply(200, {}) },
  ]);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => graph.fetch(input as string, init));
});

afterEach(() => {
  uninstallFakeHost();
  vi.restoreAllMocks();
});

/** Shows the browser on D1; answers a switch to another library. */
async function mount() {
  const rerender = await mountBrowser(browserProps({ library: D1 }), "b.txt");
  return (library: DriveSummary) => {
    rerender(browserProps({ library }));
  };
}

/** What lies under the pointer: jsdom has no layout, so the test says which element it is. */
let under: Element | null = null;
beforeEach(() => {
  under = null;
  document.elementFromPoint = () => under;
});

/** Presses on `from`, moves by (dx, dy), then over `onto`, and releases. */
function dragTo(from: string, onto: Element | null, dx = 10, dy = 10, release = true) {
  fireEvent.pointerDown(row(from).querySelector(".entry-size") as Element, {
    button: 0,
    clientX: 100,
    clientY: 100,
  });
  under = onto;
  fireEvent.pointerMove(window, { clientX: 100 + dx, clientY: 100 + dy });
  if (release) fireEvent.pointerUp(window, { clientX: 100 + dx, clientY: 100 + dy });
}

const parentOf = (id: string) => items.find((i) => i.id === id)?.parent;
const ctrlZ = () => fireEvent.keyDown(window, { key: "z", ctrlKey: true });

describe("moving entries with the pointer", () => {
  it("moves nothing within 6 px; beyond it moves onto the folder, and Ctrl+Z brings it back", async () => {
    await mount();
    dragTo("a.txt", row("Pasta"), 4, 4);
    expect(screen.queryByRole("status")).toBeNull();
    expect(parentOf("a")).toBe("root");
    expect(row("a.txt").dataset.selected).toBe("false");

    dragTo("a.txt", row("Pasta"), 5, 5, false);
    expect(screen.getByRole("status")).toHaveTextContent("Mover para Pasta");
    expect(row("a.txt").dataset.selected).toBe("true");
    fireEvent.pointerUp(window);
    // The listing is read again once the move is recorded.
    await waitFor(() => {
      expect(screen.queryByText("a.txt", { selector: ".entry-name" })).toBeNull();
    });
    expect(parentOf("a")).toBe("p1");
    expect(screen.queryByRole("status")).toBeNull();

    ctrlZ();
    await waitFor(() => {
      expect(parentOf("a")).toBe("root");
    });
    expect(notes()).toContain("Desfeito / 1 item(s) retornaram para a pasta anterior.");
  });

  it("Esc, a release over no folder and a release over a dragged folder move nothing", async () => {
    await mount();
    dragTo("a.txt", row("Pasta"), 20, 0, false);
    expect(screen.getByRole("status")).toHaveTextContent("Mover para Pasta");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("status")).toBeNull();
    fireEvent.pointerUp(window);
    dragTo("b.txt", null);
    dragTo("Pasta", row("Pasta"));
    await act(() => Promise.resolve());
    expect(graph.requests.filter((r) => r.method === "PATCH")).toEqual([]);
  });

  it("drags the selection; on a clash Salvar por cima replaces the other entry, and undo brings both back", async () => {
    await mount();
    fireEvent.click(within(row("a.txt")).getByRole("checkbox"));
    fireEvent.click(within(row("b.txt")).getByRole("checkbox"));
    dragTo("a.txt", row("Pasta"), 10, 10, false);
    expect(screen.getByRole("status")).toHaveTextContent("Mover 2 itens para Pasta");
    fireEvent.pointerUp(window);
    const dialog = await screen.findByRole("dialog", { name: "Arquivo já existe" });
    expect(dialog.id).toBe("brivanta-native-upload-conflict-dialog");
    expect(dialog).toHaveTextContent(
      "Já existe um item com o mesmo nome no destino. Escolha como resolver ao mover.",
    );
    fireEvent.click(within(dialog).getByRole("button", { name: "Salvar por cima" }));
    await waitFor(() => {
      expect(screen.queryByText("b.txt", { selector: ".entry-name" })).toBeNull();
    });
    expect(parentOf("b")).toBe("p1");
    expect(deleted).toEqual(["old-b"]);
    expect(parentOf("a")).toBe("p1");

    ctrlZ();
    await waitFor(() => {
      expect(notes()).toContain("Desfeito / 2 item(s) retornaram para a pasta anterior.");
    });
    expect([parentOf("a"), parentOf("b")]).toEqual(["root", "root"]);
  });

  it("a clash gone by the time of Salvar por cima logs the failure and tells nothing", async () => {
    const logged = vi.spyOn(console, "info").mockImplementation(() => undefined);
    await mount();
    dragTo("b.txt", row("Pasta"));
    const dialog = await screen.findByRole("dialog", { name: "Arquivo já existe" });
    // The other b.txt goes while the question is open.
    items = items.filter((i) => i.id !== "old-b");
    fireEvent.click(within(dialog).getByRole("button", { name: "Salvar por cima" }));
    await waitFor(() => {
      expect(logged).toHaveBeenCalledWith(
        'Falha ao mover "b.txt": "b.txt" não foi encontrado no destino para ser substituído.',
      );
    });
    expect(deleted).toEqual([]);
    expect(parentOf("b")).toBe("root");
    expect(notes()).toEqual([]);
  });

  it("cancelling the only clash says so and leaves no record", async () => {
    await mount();
    items.push({ id: "old-a", name: "a.txt", parent: "p2" });
    dragTo("a.txt", row("Outra"));
    const dialog = await screen.findByRole("dialog", { name: "Arquivo já existe" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancelar" }));
    await waitFor(() => {
      expect(notes()).toContain("Cancelado / Movimentação cancelada.");
    });
    ctrlZ();
    await act(() => Promise.resolve());
    expect(graph.requests.filter((r) => r.method === "PATCH")).toHaveLength(1);
  });

  it("undo in another library warns and keeps the record for when it is shown again", async () => {
    const show = await mount();
    dragTo("a.txt", row("Pasta"));
    await waitFor(() => {
      expect(screen.queryByText("a.txt", { selector: ".entry-name" })).toBeNull();
    });
    show(D2);
    await waitFor(() => {
      expect(screen.queryByText("b.txt", { selector: ".entry-name" })).toBeNull();
    });
    ctrlZ();
    await waitFor(() => {
      expect(notes()).toContain(
        "Não foi possível desfazer / O desfazer está disponível apenas na biblioteca atual.",
      );
    });
    show(D1);
    await screen.findByText("b.txt");
    ctrlZ();
    await waitFor(() => {
      expect(parentOf("a")).toBe("root");
    });
  });

  it("inside the app, files released over no folder twice bring up the drag-out hint", async () => {
    const host = installFakeHost();
    host.httpHandler = () => ({ status: 200, body: "{}" });
    await mount();
    dragTo("a.txt", null);
    expect(screen.queryByRole("dialog", { name: "Como arrastar para fora" })).toBeNull();
    dragTo("a.txt", null);
    const hint = await screen.findByRole("dialog", { name: "Como arrastar para fora" });
    // The hint pictures the drag button the rows carry.
    const picture = (element: Element | null | undefined) =>
      element?.querySelector("svg")?.getAttribute("class");
    // The open hint hides the page behind it from the accessibility tree.
    const handle = within(row("a.txt")).getByRole("button", {
      name: /^Arrastar para fora/,
      hidden: true,
    });
    expect(picture(within(hint).getByRole("img", { name: "Arrastar para fora" }))).toBe(
      picture(handle),
    );
    fireEvent.click(within(hint).getByRole("button", { name: "OK" }));
    expect(screen.queryByRole("dialog", { name: "Como arrastar para fora" })).toBeNull();
  });
});

describe("a drop of entries in the program's own type", () => {
  function drop(onto: Element, data: string) {
    under = onto;
    const transfer = {
      types: [ENTRY_DRAG_TYPE],
      files: [],
      getData: (type: string) => (type === ENTRY_DRAG_TYPE ? data : ""),
      dropEffect: "none",
    };
    const area = document.querySelector(".browser-body") as Element;
    fireEvent.dragOver(area, { dataTransfer: transfer, clientX: 1, clientY: 1 });
    expect(transfer.dropEffect).toBe("move");
    fireEvent.drop(area, { dataTransfer: transfer, clientX: 1, clientY: 1 });
  }

  it("moves valid entries onto the folder under the pointer and ignores anything else", async () => {
    await mount();
    drop(row("Outra"), JSON.stringify([{ id: "x", name: "x", driveId: "d2" }]));
    drop(row("Outra"), "not json");
    await act(() => Promise.resolve());
    expect(graph.requests.filter((r) => r.method === "PATCH")).toEqual([]);

    drop(row("Outra"), JSON.stringify([{ id: "a", name: "a.txt", parentId: "root" }]));
    await waitFor(() => {
      expect(screen.queryByText("a.txt", { selector: ".entry-name" })).toBeNull();
    });
    expect(parentOf("a")).toBe("p2");
    ctrlZ();
    await waitFor(() => {
      expect(parentOf("a")).toBe("root");
    });
  });
});
