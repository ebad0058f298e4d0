// Answers that belong to one folder and come after the user has opened another folder or library:
// a folder looked up by its path goes nowhere, files pasted from the system clipboard go into the
// folder they were pasted in, and a paste's name conflict is settled in the folder pasted into.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, uninstallFakeHost, type FakeHost } from "../../host/fake";
import { bodyText, graphError, jsonReply, scriptedFetch } from "../../test/fetchStub";
import { Held } from "../../test/held";
import { browserProps, mountBrowser, row, settled, shownNames, trail } from "./testProps";
import type { LibraryBrowserProps } from "./LibraryBrowser";

interface Item {
  id: string;
  name: string;
  parent: string;
  folder?: boolean;
}

const PATHS: Record<string, string> = { p1: "Pasta", p2: "Outra", p3: "Outra/Relatos" };

let items: Item[];
let graph: ReturnType<typeof scriptedFetch>;
let host: FakeHost;
/** Held: "path" (a folder looked up by its path), "PATCH" (a move). */
let held: Held;

function record(i: Item) {
  const parentPath = i.parent === "root" ? "" : `/${PATHS[i.parent] ?? ""}`;
  return {
    id: i.id,
    name: i.name,
    ...(i.folder === true ? { folder: {} } : { file: {}, size: 1 }),
    parentReference: { id: i.parent, driveId: "d1", path: `/drives/d1/root:${parentPath}` },
  };
}

beforeEach(() => {
  window.localStorage.clear();
  items = [
    { id: "p1", name: "Pasta", parent: "root", folder: true },
    { id: "p2", name: "Outra", parent: "root", folder: true },
    { id: "a", name: "a.txt", parent: "root" },
    { id: "b", name: "b.txt", parent: "root" },
    { id: "pa", name: "a.txt", parent: "p1" },
    { id: "pa1", name: "a (1).txt", parent: "p1" },
    { id: "oa", name: "a.txt", parent: "p2" },
    { id: "p3", name: "Relatos", parent: "p2", folder: true },
    { id: "r", name: "relatorio.txt", parent: "p3" },
  ];
  held = new Held();
  graph = scriptedFetch([
    {
      url: /\/drives\/d1\/(root|items\/[^/?]+)\/search\(/,
      reply: () =>
        jsonReply(200, { value: items.filter((i) => i.id === "p3" || i.id === "r").map(record) }),
    },
    {
      url: /\/drives\/d1\/(root|items\/([^/?]+))\/children/,
      reply: (r) => {
        const parent = /items\/([^/?]+)\/children/.exec(r.url)?.[1] ?? "root";
        return jsonReply(200, { value: items.filter((i) => i.parent === parent).map(record) });
      },
    },
    {
      url: /\/drives\/d1\/root:\/Outra\?/,
      reply: () => held.reply("path", () => jsonReply(200, { id: "p2", name: "Outra" })),
    },
    {
      url: /\/drives\/d2\/root\/children/,
      reply: () =>
        jsonReply(200, { value: [{ id: "k", name: "contrato.pdf", file: {}, size: 1 }] }),
    },
    {
      method: "PATCH",
      url: /\/drives\/d1\/items\/([^/?]+)$/,
      reply: async (r) => {
        await held.wait("PATCH");
        const id = /items\/([^/?]+)$/.exec(r.url)?.[1] ?? "";
        const body = JSON.parse(bodyText(r)) as { parentReference?: { id?: string } };
        const to = body.parentReference?.id ?? "root";
        const item = items.find((i) => i.id === id);
        if (item === undefined) return graphError(404, "itemNotFound", "Item not found");
        if (items.some((i) => i.parent === to && i.name === item.name && i.id !== id)) {
          return graphError(409, "nameAlreadyExists", "The name is taken");
        }
        item.parent = to;
        return jsonReply(200, record(item));
      },
    },
    {
      method: "DELETE",
      url: /\/drives\/d1\/items\/([^/?]+)$/,
      reply: (r) => {
        const id = /items\/([^/?]+)$/.exec(r.url)?.[1] ?? "";
        items = items.filter((i) => i.id !== id);
        return new Response(null, { status: 204 });
      },
    },
    {
      url: /\/drives\/d1\/items\/([^/?]+)(\?|$)/,
      reply: (r) => {
        const id = /items\/([^/?]+)/.exec(r.url)?.[1] ?? "";
        const item = items.find((i) => i.id === id);
        return item === undefined
          ? graphError(404, "itemNotFound", "Item not found")
          : jsonReply(200, record(item));
      },
    },
    { url: /get-user-data-app/, reply: () => jsonReply(200, {}) },
    { method: "POST", url: /save-user-data-app/, reply: () => jsonReply(200, {}) },
  ]);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => graph.fetch(input as string, init));
  host = installFakeHost();
  host.httpHandler = () => ({ status: 200, body: "{}" });
  host.handle("list_local_folder_tree", () => {
    throw new Error("Not a directory");
  });
  host.handle("upload_file_to_sharepoint", () => ({ success: true, message: "" }));
  document.elementFromPoint = () => null;
});

afterEach(() => {
  uninstallFakeHost();
  vi.restoreAllMocks();
});

async function showing(names: string[]) {
  await waitFor(() => {
    expect(shownNames()).toEqual(names);
  });
  await settled();
}

const key = (k: string, init: KeyboardEventInit = {}) =>
  fireEvent.keyDown(window, { key: k, ...init });

const SEARCHING = { searchQuery: "rel", searchScope: "library" } as const;

interface Case {
  /** Where the browser starts. */
  props: Partial<LibraryBrowserProps>;
  /** Asks for something of the folder shown that answers only on `release`. */
  start: () => Promise<void>;
  /** The user moves on; `rerender` shows the browser with other props. */
  moveOn: (rerender: (props: Partial<LibraryBrowserProps>) => void) => Promise<void>;
  /** Waits until the held answer has been taken, then checks what is shown. */
  check: () => Promise<void>;
}

async function openPasta() {
  fireEvent.click(screen.getByRole("button", { name: "Voltar" }));
  await showing(["Outra", "Pasta", "a.txt", "b.txt"]);
  fireEvent.click(row("Pasta"));
  await showing(["a (1).txt", "a.txt"]);
}

async function leaveSearchForPasta(rerender: (props: Partial<LibraryBrowserProps>) => void) {
  rerender({ searchQuery: "" });
  await showing(["Outra", "Pasta", "a.txt", "b.txt"]);
  fireEvent.click(row("Pasta"));
  await showing(["a (1).txt", "a.txt"]);
}

async function pathAnswerTaken() {
  await waitFor(() => {
    expect(held.read("path")).toBe(1);
  });
  await settled();
}

const cases: [string, Case][] = [
  [
    "a search result's folder (Ir para a pasta), another folder opened meanwhile",
    {
      props: SEARCHING,
      start: async () => {
        held.hold("path");
        await showing(["Relatos", "relatorio.txt"]);
        fireEvent.click(
          within(row("relatorio.txt")).getByRole("button", { name: "Ir para a pasta" }),
        );
        await waitFor(() => {
          expect(graph.requests.some((r) => r.url.includes("root:/Outra"))).toBe(true);
        });
      },
      moveOn: leaveSearchForPasta,
      check: async () => {
        await pathAnswerTaken();
        expect(trail()).toEqual(["Documentos", "Pasta"]);
        expect(shownNames()).toEqual(["a (1).txt", "a.txt"]);
      },
    },
  ],
  [
    "a folder found by a search, another library shown meanwhile",
    {
      props: SEARCHING,
      start: async () => {
        held.hold("path");
        await showing(["Relatos", "relatorio.txt"]);
        fireEvent.click(screen.getByRole("button", { name: "Relatos" }));
        await waitFor(() => {
          expect(graph.requests.some((r) => r.url.includes("root:/Outra"))).toBe(true);
        });
      },
      moveOn: async (rerender) => {
        rerender({ library: { id: "d2", name: "Contratos" }, searchQuery: "" });
        await showing(["contrato.pdf"]);
      },
      check: async () => {
        await pathAnswerTaken();
        expect(trail()).toEqual(["Contratos"]);
        expect(shownNames()).toEqual(["contrato.pdf"]);
      },
    },
  ],
  [
    "files pasted from the system clipboard, read after another folder was opened",
    {
      props: {},
      start: async () => {
        fireEvent.click(row("Outra"));
        await showing(["Relatos", "a.txt"]);
        host.clipboardFiles = ["/home/ana/nota.txt"];
        host.clipboardRead = held.all;
        fireEvent.paste(document.body, { clipboardData: { files: [], types: ["text/uri-list"] } });
        await waitFor(() => {
          expect(host.callsOf("clipboard.read_file_paths")).toHaveLength(1);
        });
      },
      moveOn: openPasta,
      check: async () => {
        await waitFor(() => {
          expect(host.callsOf("upload_file_to_sharepoint")).toHaveLength(1);
        });
        // Into "Outra", where they were pasted, though "Pasta" is shown.
        expect(host.callsOf("upload_file_to_sharepoint")[0]?.args).toMatchObject({
          filePath: "/home/ana/nota.txt",
          parentId: "p2",
        });
      },
    },
  ],
  [
    "a cut pasted into a folder holding its name, answered after another folder was opened",
    {
      props: {},
      start: async () => {
        fireEvent.click(within(row("a.txt")).getByRole("checkbox"));
        key("x", { ctrlKey: true });
        fireEvent.click(row("Outra"));
        await showing(["Relatos", "a.txt"]);
        held.hold("PATCH");
        key("v", { ctrlKey: true });
        await waitFor(() => {
          expect(graph.requests.some((r) => r.method === "PATCH")).toBe(true);
        });
      },
      moveOn: openPasta,
      check: async () => {
        const dialog = await screen.findByRole("dialog", { name: "Conflito (Igual)" });
        // The new name offered is free in "Outra", the folder pasted into.
        expect(within(dialog).getByRole("textbox")).toHaveValue("a (1).txt");
        fireEvent.click(within(dialog).getByRole("button", { name: "Substituir o que já existe" }));
        await waitFor(() => {
          expect(items.find((i) => i.id === "a")?.parent).toBe("p2");
        });
        // "Outra"'s a.txt was replaced; "Pasta"'s, shown meanwhile, is still there.
        expect(graph.requests.filter((r) => r.method === "DELETE").map((r) => r.url)).toEqual([
          expect.stringMatching(/\/items\/oa$/),
        ]);
        expect(items.some((i) => i.id === "pa")).toBe(true);
      },
    },
  ],
];

describe("an answer for a folder the user has left", () => {
  it.each(cases)("%s", async (_name, { props, start, moveOn, check }) => {
    const base = browserProps(props);
    const rerender = await mountBrowser(
      base,
      props.searchQuery === undefined ? "b.txt" : "Relatos",
    );
    await settled();
    await start();
    await moveOn((next) => {
      rerender({ ...base, ...next });
    });
    held.release();
    await check();
  });
});
