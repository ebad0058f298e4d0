// The library browser in a real browser (Debian's Chromium, headless) over the
// typed fake of the desktop host, against the fake tenant: the listing of a
// library, opening folders, back and forward, sorting and the grid view, a refresh while the
// services cannot be reached.
import { describe, expect, it } from "vitest";
import { appHarnessRun, openFinanceSite, type LogEntry } from "./support";

const run = appHarnessRun();
const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

function browserView() {
  return run.page.locator(".library-browser");
}

function shownNames(): Promise<string[]> {
  return browserView().locator(".entry-name").allTextContents();
}

function trail(): Promise<string[]> {
  return run.page
    .getByRole("navigation", { name: "Caminho" })
    .getByRole("listitem")
    .allTextContents();
}

async function listings(): Promise<string[]> {
  const log = (await run.fake.requestLog()) as LogEntry[];
  return log
    .filter(
      (e) => e.method === "GET" && e.path.startsWith("/v1.0/") && e.path.endsWith("/children"),
    )
    .map((e) => e.path);
}

/** The folder's size as its drawn entries (`.entry-row` or `.entry-card`) tell it. */
function folderSize(entry: string): Promise<string | null> {
  return browserView().locator(entry).first().getAttribute("aria-setsize");
}

/** The name of the folder's last entry, drawn once the list is scrolled to its end. */
async function lastEntry(entry: string): Promise<string> {
  const size = await folderSize(entry);
  await browserView()
    .locator(".browser-body")
    .evaluate((body) => {
      body.scrollTo(0, body.scrollHeight);
    });
  const last = browserView().locator(`${entry}[aria-posinset="${size}"] .entry-name`);
  const name = (await last.textContent()) ?? "";
  await browserView()
    .locator(".browser-body")
    .evaluate((body) => {
      body.scrollTo(0, 0);
    });
  return name;
}

function listRow(name: string) {
  return browserView()
    .locator(".entry-row")
    .filter({ has: run.page.locator(".entry-name", { hasText: name }) });
}

function selectedNames(): Promise<string[]> {
  return browserView().locator('.entry-row[data-selected="true"] .entry-name').allTextContents();
}

async function settled(): Promise<void> {
  await expect.poll(() => browserView().getAttribute("aria-busy")).toBe("false");
}

describe("the library browser in Chromium against the fake tenant", () => {
  it("lists a library and lists it again after a change, opens folders, goes back and forward, sorts and shows a grid", async () => {
    await openFinanceSite(run);
    const { page, fake } = run;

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
    await settled();
    await listRow("notas.txt").locator(".entry-modified").click();
    await expect.poll(selectedNames).toEqual(["notas.txt"]);

    // Someone renames a file through the service meanwhile; F5 lists the folder again: the
    // renamed row shows its new name, the selected one stays selected.
    const { item } = (await fake.item({ drive: DRIVE, path: "/Plano.docx", id: undefined })) as {
      item: { id: string };
    };
    const renamed = await fetch(`${fake.graphRoot}/drives/${DRIVE}/items/${item.id}`, {
      method: "PATCH",
      headers: { authorization: `Bearer ${fake.accessToken}`, "content-type": "application/json" },
      body: JSON.stringify({ name: "Plano final.docx" }),
    });
    expect(renamed.status).toBe(200);

    await page.keyboard.press("F5");
    await expect.poll(shownNames).toContain("Plano final.docx");
    expect(await shownNames()).not.toContain("Plano.docx");
    expect(await selectedNames()).toEqual(["notas.txt"]);
    expect(await page.getByRole("toolbar", { name: "Seleção" }).textContent()).toContain(
      "notas.txt",
    );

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
    await expect.poll(() => folderSize(".entry-row")).toBe("450");
    await settled();
    await page.getByRole("button", { name: "Ordenar por nome" }).click();
    expect((await shownNames()).slice(0, 2)).toEqual(["registro-450.txt", "registro-449.txt"]);
    expect(await lastEntry(".entry-row")).toBe("registro-001.txt");

    await page.getByRole("button", { name: "Grade" }).click();
    await expect.poll(() => folderSize(".entry-card")).toBe("450");
    expect(await lastEntry(".entry-card")).toBe("registro-001.txt");
    const stored = await page.evaluate(() => window.localStorage.getItem("brivantaFolderViews"));
    const views = JSON.parse(stored ?? "{}") as Record<string, unknown>;
    expect(Object.values(views)).toEqual([{ viewMode: "grid", sortDir: "desc" }]);
  });

  it("keeps the library and its folder through a refresh the services cannot answer, and says so", async () => {
    const { page, fake } = run;
    // The page as the first test left it: the site open, the grid of "Arquivo morto".
    await page.getByRole("button", { name: "Lista" }).click();
    await page
      .getByRole("navigation", { name: "Caminho" })
      .getByRole("button", { name: "Documentos" })
      .click();
    await browserView().getByRole("button", { name: "Projetos", exact: true }).click();
    await expect.poll(shownNames).toEqual(["2024"]);
    await settled();

    // Every Graph request meets a reset connection, the library list's included.
    const fault = (await fake.setFault({ path: "/v1.0/*", reset: true })) as string;
    await page.getByRole("button", { name: "Atualizar" }).click();
    await settled();
    await expect.poll(() => browserView().textContent()).toContain("Falha ao atualizar");
    expect(await page.getByRole("heading", { level: 2 }).textContent()).toBe("Documentos");
    expect(await trail()).toEqual(["Documentos", "Projetos"]);
    expect(await shownNames()).toEqual(["2024"]);
    expect(await page.getByText(/Nenhuma biblioteca encontrada/).count()).toBe(0);
    expect(await page.getByRole("navigation", { name: "Bibliotecas" }).textContent()).toContain(
      "Contratos",
    );

    // Back again, the retry lists the same folder of the same library, without the failure.
    await fake.removeFault(fault);
    await page.getByRole("button", { name: "Atualizar" }).click();
    await settled();
    await expect.poll(() => browserView().textContent()).not.toContain("Falha ao atualizar");
    expect(await trail()).toEqual(["Documentos", "Projetos"]);
    expect(await shownNames()).toEqual(["2024"]);
  });
});
