// Operations of one site that end after the user has connected another: what they reload or
// answer never puts the site left behind under the one shown (sidebar, browser, the host's drives).
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, uninstallFakeHost, type FakeHost } from "./host/fake";
import { WHATS_NEW_SEEN_KEY, WHATS_NEW_VERSION } from "./lib/releaseNotes";
import { Providers } from "./Providers";
import { graphError, jsonReply, scriptedFetch } from "./test/fetchStub";
import { Held } from "./test/held";
import { dragWithPointer } from "./test/pointerDrag";
import { TestSession } from "./test/session";

const FIN_DRIVES = [
  { id: "d1", name: "Documentos" },
  { id: "d2", name: "Contratos" },
];
const RH_DRIVES = [{ id: "d7", name: "Pessoal" }];
const VEN_DRIVES = [{ id: "d9", name: "Comercial" }];

let host: FakeHost;
let graph: ReturnType<typeof scriptedFetch>;
/**
 * Held: "drives" (Financeiro's library reloads), "rh" (RH's lookup), "d9" (the lookup of the
 * drive a favourite folder is in), "PUT", "PATCH", the host's "zip" and "upload".
 */
let held: Held;
/** Financeiro's next library reload fails. */
let finFails: boolean;

beforeEach(() => {
  window.localStorage.clear();
  window.localStorage.setItem(WHATS_NEW_SEEN_KEY, WHATS_NEW_VERSION);
  held = new Held();
  finFails = false;
  let finListings = 0;
  graph = scriptedFetch([
    {
      url: /\/sites\/s-[a-z]+\?\$select/,
      reply: (r) => {
        const id = /sites\/(s-[a-z]+)/.exec(r.url)?.[1] ?? "";
        const names: Record<string, string> = { "s-fin": "Financeiro", "s-rh": "RH" };
        const site = () => jsonReply(200, { id, displayName: names[id] ?? "Vendas" });
        return id === "s-rh" ? held.reply("rh", site) : site();
      },
    },
    {
      url: /\/sites\/s-fin\/drives/,
      reply: async () => {
        finListings += 1;
        // The first listing is the connect's own; reloads wait when asked to.
        if (finListings === 1) return jsonReply(200, { value: FIN_DRIVES });
        return held.reply("drives", () =>
          finFails
            ? graphError(503, "serviceNotAvailable", "down")
            : jsonReply(200, { value: FIN_DRIVES }),
        );
      },
    },
    { url: /\/sites\/s-rh\/drives/, reply: () => jsonReply(200, { value: RH_DRIVES }) },
    { url: /\/sites\/s-ven\/drives/, reply: () => jsonReply(200, { value: VEN_DRIVES }) },
    {
      url: /\/drives\/d9\?\$select=sharepointIds/,
      reply: () =>
        held.reply("d9", () =>
          jsonReply(200, { name: "Comercial", sharepointIds: { siteId: "s-ven" } }),
        ),
    },
    {
      url: /\/drives\/d9\/(root|items\/f-rel)\/children/,
      reply: () => jsonReply(200, { value: [{ id: "v", name: "metas.txt", file: {}, size: 1 }] }),
    },
    {
      url: /\/drives\/d9\/items\/f-rel/,
      reply: () => jsonReply(200, { id: "f-rel", name: "Relatórios", folder: {} }),
    },
    {
      url: /\/drives\/d1\/items\/p1\/children/,
      reply: () => jsonReply(200, { value: [{ id: "c", name: "dentro.txt", file: {}, size: 1 }] }),
    },
    {
      url: /\/drives\/d1\/items\/p1/,
      reply: () => jsonReply(200, { id: "p1", name: "Pasta", folder: {} }),
    },
    {
      url: /\/drives\/d1\/root\/children/,
      reply: () =>
        jsonReply(200, {
          value: [
            { id: "p1", name: "Pasta", folder: {}, parentReference: { driveId: "d1" } },
            { id: "a", name: "a.txt", file: {}, size: 1, parentReference: { driveId: "d1" } },
          ],
        }),
    },
    {
      url: /\/drives\/d7\/root\/children/,
      reply: () => jsonReply(200, { value: [{ id: "r", name: "ferias.txt", file: {}, size: 1 }] }),
    },
    {
      method: "PUT",
      url: /\/drives\/d1\/root:\/colado\.txt:\/content/,
      reply: async () => {
        await held.wait("PUT");
        return jsonReply(201, { id: "new", name: "colado.txt", file: {} });
      },
    },
    {
      method: "PATCH",
      url: /\/drives\/d1\/items\/a$/,
      reply: async () => {
        await held.wait("PATCH");
        return jsonReply(200, { id: "a" });
      },
    },
  ]);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => graph.fetch(input as string, init));
  host = installFakeHost();
  host.handle("health_check", () => "ok");
  host.handle("debug_log", () => null);
  host.handle("get_cursor_position_client", () => null);
  host.handle("zip_and_upload_to_sharepoint", async () => {
    await held.wait("zip");
    return { zip_name: "lote.zip" };
  });
  host.handle("list_local_folder_tree", () => {
    throw new Error("Not a directory");
  });
  host.handle("upload_file_to_sharepoint", async () => {
    await held.wait("upload");
    return { success: true, message: "File uploaded successfully" };
  });
  // RH and Vendas are favourite sites: their shortcuts in the header connect them. A folder of
  // Vendas is a favourite too.
  host.httpHandler = (request) =>
    request.url.endsWith("/api/get-user-data-app")
      ? {
          status: 200,
          headers: { "content-type": "application/json" },
          body: JSON.stringify({
            favorite_sites: [
              { id: "s-rh", name: "RH", webUrl: "#" },
              { id: "s-ven", name: "Vendas", webUrl: "#" },
            ],
            favorite_items: [
              {
                id: "f-rel",
                name: "Relatórios",
                kind: "folder",
                driveId: "d9",
                size: "—",
                modified: "—",
              },
            ],
          }),
        }
      : { status: 200, body: "{}" };
  document.elementFromPoint = () => null;
});

afterEach(() => {
  uninstallFakeHost();
  vi.restoreAllMocks();
});

const finReloads = () => graph.requests.filter((r) => r.url.includes("/sites/s-fin/drives")).length;

function sidebarNames(): string[] {
  const sidebar = screen.getByRole("navigation", { name: "Bibliotecas" });
  return within(sidebar)
    .getAllByRole("listitem")
    .map((item) => item.textContent);
}

function row(name: string): HTMLElement {
  const found = screen.getByText(name, { selector: ".entry-name" }).closest("li");
  if (found === null) throw new Error(`no row ${name}`);
  return found;
}

function barButton(name: string): HTMLElement {
  return within(screen.getByRole("toolbar", { name: "Seleção" })).getByRole("button", { name });
}

/** Each starts an operation in Financeiro's "Documentos" that ends only on `release`. */
const operations: [string, () => Promise<void>][] = [
  [
    "a zip into the folder",
    async () => {
      held.hold("zip");
      fireEvent.click(within(row("a.txt")).getByRole("checkbox"));
      fireEvent.click(barButton("Compactar no SharePoint"));
      fireEvent.click(await screen.findByRole("button", { name: "Compactar" }));
      await waitFor(() => {
        expect(host.callsOf("zip_and_upload_to_sharepoint")).toHaveLength(1);
      });
    },
  ],
  [
    "files pasted from the system clipboard",
    async () => {
      held.hold("PUT");
      fireEvent.paste(document.body, {
        clipboardData: { files: [new File(["x"], "colado.txt")], types: ["Files"] },
      });
      await waitFor(() => {
        expect(graph.requests.some((r) => r.method === "PUT")).toBe(true);
      });
    },
  ],
  [
    "files dropped from the desktop",
    async () => {
      held.hold("upload");
      act(() => {
        host.emit("brivanta://file-drop", { paths: ["/home/ana/nota.txt"], position: null });
      });
      await waitFor(() => {
        expect(host.callsOf("upload_file_to_sharepoint")).toHaveLength(1);
      });
    },
  ],
  [
    "a move by the pointer",
    async () => {
      held.hold("PATCH");
      dragWithPointer(row("a.txt"), row("Pasta"));
      await waitFor(() => {
        expect(graph.requests.some((r) => r.method === "PATCH")).toBe(true);
      });
    },
  ],
];

/** Every operation lists the folder shown again at its end, with whatever else it reloads then. */
const folderListings = () => graph.requests.filter((r) => r.url.includes("/children")).length;

async function openFinanceiro(): Promise<TestSession> {
  const session = new TestSession(true);
  render(<Providers engine={session} />);
  const field = await screen.findByLabelText("URL ou ID do site SharePoint");
  fireEvent.change(field, { target: { value: "s-fin" } });
  fireEvent.click(screen.getByRole("button", { name: "Conectar site" }));
  await screen.findByRole("heading", { name: "Documentos" });
  await screen.findByText("a.txt", { selector: ".entry-name" });
  return session;
}

async function clickShortcut(name: string) {
  const shortcuts = await screen.findByRole("navigation", { name: "Sites favoritos" });
  fireEvent.click(within(shortcuts).getByRole("button", { name }));
}

async function connectRh() {
  await clickShortcut("RH");
  await screen.findByText("ferias.txt", { selector: ".entry-name" });
}

function expectRhShown() {
  expect(screen.getByRole("heading", { name: "Pessoal" })).toBeInTheDocument();
  expect(sidebarNames()).toEqual(["Pessoal"]);
  expect(host.callsOf("webdav_set_drives").at(-1)?.args).toEqual({
    drives: [{ slug: "pessoal", display_name: "Pessoal", drive_id: "d7" }],
  });
}

describe("an operation of a site that ends after another site was connected", () => {
  it.each(operations)("%s reloads nothing of the site left", async (_name, start) => {
    await openFinanceiro();
    await start();
    await connectRh();
    const before = finReloads();
    const listed = folderListings();
    held.release();
    await waitFor(() => {
      expect(folderListings()).toBeGreaterThan(listed);
    });
    expect(finReloads()).toBe(before);
    expectRhShown();
  });

  it.each([
    ["list", false],
    ["failure", true],
  ])(
    "the site left's reload answering late: its %s does not reach the site shown",
    async (_c, fails) => {
      await openFinanceiro();
      held.hold("drives");
      finFails = fails;
      fireEvent.click(screen.getByRole("button", { name: "Atualizar" }));
      await waitFor(() => {
        expect(finReloads()).toBe(2);
      });
      await connectRh();
      held.release();
      await waitFor(() => {
        expect(held.read("drives")).toBe(1);
      });
      await waitFor(() => {
        expect(screen.getByRole("region", { name: "Pessoal" })).toHaveAttribute(
          "aria-busy",
          "false",
        );
      });
      expectRhShown();
      expect(screen.queryByText(/Não foi possível carregar as bibliotecas/)).toBeNull();
    },
  );
});

const siteRequests = (site: string) =>
  graph.requests.filter((r) => r.url.includes(`/sites/${site}/drives`)).length;

const navigatedSite = () =>
  (
    JSON.parse(window.localStorage.getItem("brivantaNavigationState") ?? "{}") as {
      currentSiteId?: string;
    }
  ).currentSiteId;

/**
 * Each asks to go somewhere whose lookup ("rh", "d9") waits, then makes a newer move. The held
 * lookup answering afterwards moves nothing: `shown` is still what the newer move showed.
 */
const superseded: [string, string, (session: TestSession) => Promise<void>, () => void][] = [
  [
    "RH's connect, Vendas connected meanwhile",
    "rh",
    async () => {
      await clickShortcut("RH");
      await clickShortcut("Vendas");
      await screen.findByText("metas.txt", { selector: ".entry-name" });
    },
    () => {
      expect(siteRequests("s-rh")).toBe(0);
      expect(screen.getByRole("heading", { name: "Comercial" })).toBeInTheDocument();
      expect(sidebarNames()).toEqual(["Comercial"]);
    },
  ],
  [
    "RH's connect, a folder of the list opened meanwhile",
    "rh",
    async () => {
      await clickShortcut("RH");
      fireEvent.click(row("Pasta"));
      await screen.findByText("dentro.txt", { selector: ".entry-name" });
    },
    () => {
      expect(siteRequests("s-rh")).toBe(0);
      expect(screen.getByText("dentro.txt", { selector: ".entry-name" })).toBeInTheDocument();
      expect(sidebarNames()).toEqual(["Documentos", "Contratos"]);
    },
  ],
  [
    "a favourite folder of Vendas, RH connected meanwhile",
    "d9",
    async () => {
      fireEvent.click(screen.getByRole("button", { name: "Favoritos" }));
      fireEvent.click(await screen.findByRole("button", { name: "Relatórios" }));
      await waitFor(() => {
        expect(graph.requests.some((r) => r.url.includes("/drives/d9?"))).toBe(true);
      });
      await connectRh();
    },
    () => {
      expect(navigatedSite()).toBe("s-rh");
      expect(siteRequests("s-ven")).toBe(0);
      expectRhShown();
    },
  ],
  [
    "RH's connect, the user signed out meanwhile",
    "rh",
    async (session) => {
      await clickShortcut("RH");
      act(() => {
        session.signOut();
      });
      await waitFor(() => {
        expect(screen.queryByRole("navigation", { name: "Sites favoritos" })).toBeNull();
      });
    },
    () => {
      expect(siteRequests("s-rh")).toBe(0);
      expect(screen.queryByRole("navigation", { name: "Sites favoritos" })).toBeNull();
    },
  ],
];

describe("a move between sites answered after a newer one", () => {
  it.each(superseded)("%s: the newer one stays", async (_name, lookup, moveOn, shown) => {
    const session = await openFinanceiro();
    held.hold(lookup);
    await moveOn(session);
    held.release();
    await waitFor(() => {
      expect(held.read(lookup)).toBe(1);
    });
    await waitFor(() => {
      expect(document.querySelector("[aria-busy='true']")).toBeNull();
    });
    shown();
  });
});
