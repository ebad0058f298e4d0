// The library browser in a real browser (Debian's Chromium, headless) over the
// typed fake of the desktop host, against the fake tenant: the listing of a
// library, opening folders, back and forward, sorting and the grid view.
import { type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startFakeServices } from "../../tests/fakes/client.mjs";
import {
  openAppHarness,
  signInAndConnect,
  type Browser,
  type LogEntry,
  type PageServer,
} from "./support";

const SITE_ADDRESS = "https://contoso.sharepoint.com/sites/Financeiro";
const USER = "ana.souza@contoso.com";

let fake: Awaited<ReturnType<typeof startFakeServices>>;
let server: PageServer | undefined;
let browser: Browser | undefined;
let page: Page;

beforeAll(async () => {
  fake = await startFakeServices();
  ({ server, browser, page } = await openAppHarness(fake));
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await fake.stop();
});

function browserView() {
  return page.locator(".library-browser");
}

function shownNames(): Promise<string[]> {
  return browserView().locator(".entry-name").allTextContents();
}

function trail(): Promise<string[]> {
  return page.getByRole("navigation", { name: "Caminho" }).getByRole("listitem").allTextContents();
}

async function listings(): Promise<string[]> {
  const log = (await fake.requestLog()) as LogEntry[];
  return log
    .filter(
      (e) => e.method === "GET" && e.path.startsWith("/v1.0/") && e.path.endsWith("/children"),
    )
    .map((e) => e.path);
}

async function settled(): Promise<void> {
  await expect.poll(() => browserView().getAttribute("aria-busy")).toBe("false");
}

describe("the library browser in Chromium against the fake tenant", () => {
  it("lists a library, opens folders, goes back and forward, sorts and shows a grid", async () => {
    if (server === undefined) throw new Error("no page server");
    await page.goto(server.url);
    await signInAndConnect(page, USER, SITE_ADDRESS);
    await page.getByRole("button", { name: "Entendi, vamos lá!" }).click();

    // Folders first, then files, each by name in the interface's locale.
    await expect
      .poll(shownNames)
      .toEqual([
        "Arquivo morto",
        "Grandes",
        "Projetos",
        "Relatórios",
        "foto.jpg",
        "Mensagem.eml",
        "notas.txt",
        "Plano.docx",
        "Texto.eml",
      ]);
    await expect
      .poll(() => browserView().locator(".browser-status").textContent())
      .toMatch(/^9 itens/);

    await browserView().getByRole("button", { name: "Projetos", exact: true }).click();
    await expect.poll(shownNames).toEqual(["2024"]);
    await browserView().getByRole("button", { name: "2024", exact: true }).click();
    await expect.poll(shownNames).toEqual(["Plano.docx"]);
    await expect.poll(trail).toEqual(["Documentos", "Projetos", "2024"]);
    await settled();

    // Back shows the saved listing without asking Graph again.
    await fake.clearLog();
    await page.getByRole("button", { name: "Voltar" }).click();
    await expect.poll(shownNames).toEqual(["2024"]);
    await expect.poll(trail).toEqual(["Documentos", "Projetos"]);
    await page.getByRole("button", { name: "Voltar" }).click();
    await expect.poll(trail).toEqual(["Documentos"]);
    expect(await listings()).toEqual([]);
    await page.getByRole("button", { name: "Avançar" }).click();
    await expect.poll(trail).toEqual(["Documentos", "Projetos"]);

    // A breadcrumb jump to the root, then the 450 files of one folder by size.
    await page
      .getByRole("navigation", { name: "Caminho" })
      .getByRole("button", { name: "Documentos" })
      .click();
    await expect.poll(trail).toEqual(["Documentos"]);
    await browserView().getByRole("button", { name: "Arquivo morto", exact: true }).click();
    await expect.poll(async () => (await shownNames()).length).toBe(450);
    await settled();
    await page.getByRole("button", { name: "Ordenar por nome" }).click();
    expect((await shownNames()).slice(0, 2)).toEqual(["registro-450.txt", "registro-449.txt"]);

    await page.getByRole("button", { name: "Grade" }).click();
    await expect.poll(() => browserView().locator(".entry-card").count()).toBe(450);
    const stored = await page.evaluate(() => window.localStorage.getItem("brivantaFolderViews"));
    const views = JSON.parse(stored ?? "{}") as Record<string, unknown>;
    expect(Object.values(views)).toEqual([{ viewMode: "grid", sortDir: "desc" }]);
  });
});
