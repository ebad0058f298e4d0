// Search, the quick filter and the item clipboard in a real browser (Debian's
// Chromium, headless) over the typed fake of the desktop host, against the fake
// tenant: each change seen in the fake tenant's own state.
import { describe, expect, it } from "vitest";
import { appHarnessRun, openFinanceSite } from "./support";

const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

const run = appHarnessRun();

async function exists(path: string): Promise<boolean> {
  try {
    await run.fake.item({ drive: DRIVE, path, id: undefined });
    return true;
  } catch {
    return false;
  }
}

function browserView() {
  return run.page.locator(".library-browser");
}

function row(name: string) {
  return browserView().locator(".entry-row", {
    has: run.page.getByRole("button", { name, exact: true }),
  });
}

/** Each shown entry as "name" or "name | path line". */
function shown(): Promise<string[]> {
  return browserView()
    .locator(".entry-row")
    .evaluateAll((rows) =>
      rows.map((r) => {
        const name = r.querySelector(".entry-name")?.textContent ?? "";
        const path = r.querySelector(".entry-path")?.textContent;
        return path === undefined ? name : `${name} | ${path}`;
      }),
    );
}

function trail(): Promise<string[]> {
  return run.page
    .getByRole("navigation", { name: "Caminho" })
    .getByRole("listitem")
    .allTextContents();
}

async function settled(): Promise<void> {
  await expect.poll(() => browserView().getAttribute("aria-busy")).toBe("false");
}

describe("search, the quick filter and the item clipboard in Chromium against the fake tenant", () => {
  it(
    "searches the library, goes to a result's folder, filters it, cuts and pastes an entry and pastes a file",
    { timeout: 300_000 },
    async () => {
      await openFinanceSite(run);
      const { page } = run;
      await row("notas.txt").waitFor();

      // "relat" over the whole library: each result with its folder.
      const search = page.getByRole("searchbox", { name: "Pesquisar" });
      const filters = page.getByRole("group", { name: "Filtros" });
      await search.fill("rel");
      await page.locator(".search-filter-toggle").click();
      await filters.getByRole("button", { name: "Tudo", exact: true }).click();
      // One click in the field, past its text, closes the panel and puts the cursor there.
      const box = await search.boundingBox();
      if (box === null) throw new Error("the search field is not shown");
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await expect.poll(() => filters.count()).toBe(0);
      await expect.poll(() => search.evaluate((e) => e === document.activeElement)).toBe(true);
      await page.keyboard.type("at");
      expect(await search.inputValue()).toBe("relat");
      // The layer over the window closes the panel too.
      await page.locator(".search-filter-toggle").click();
      await filters.waitFor();
      await page.locator(".header-layer").click({ position: { x: 5, y: 300 } });
      await expect.poll(() => filters.count()).toBe(0);
      await expect
        .poll(shown)
        .toEqual(["Relatórios | Documentos", "Relatório 2024.xlsx | Relatórios"]);
      await expect
        .poll(() => browserView().locator(".browser-status").textContent())
        .toMatch(/^2 resultado\(s\)/);

      await row("Relatório 2024.xlsx").hover();
      await row("Relatório 2024.xlsx").getByRole("button", { name: "Ir para a pasta" }).click();
      await expect.poll(trail).toEqual(["Documentos", "Relatórios"]);
      await expect
        .poll(() => page.getByRole("searchbox", { name: "Pesquisar" }).inputValue())
        .toBe("");
      await expect
        .poll(shown)
        .toEqual(["Proposta d'Ana.docx", "Q1 #2.docx", "Relatório 2024.xlsx"]);

      // The quick filter over the folder.
      await page.keyboard.press("Control+F");
      const quick = page.getByRole("textbox", { name: "Pesquisar nesta pasta (nome + extensão)" });
      await expect.poll(() => quick.evaluate((e) => e === document.activeElement)).toBe(true);
      await quick.fill("q1");
      await expect.poll(shown).toEqual(["Q1 #2.docx"]);
      await page.keyboard.press("Escape");
      await expect.poll(shown).toHaveLength(3);

      // Cut here, paste into Projetos.
      await row("Proposta d'Ana.docx").locator(".entry-modified").click();
      await page.keyboard.press("Control+X");
      await page
        .getByRole("navigation", { name: "Caminho" })
        .getByRole("button", { name: "Documentos" })
        .click();
      await settled();
      await browserView().getByRole("button", { name: "Projetos", exact: true }).click();
      await expect.poll(trail).toEqual(["Documentos", "Projetos"]);
      await settled();
      await page.keyboard.press("Control+V");
      await expect.poll(() => exists("/Projetos/Proposta d'Ana.docx")).toBe(true);
      expect(await exists("/Relatórios/Proposta d'Ana.docx")).toBe(false);
      await row("Proposta d'Ana.docx").waitFor();

      // A file from the system clipboard (what a browser's paste of a copied file carries).
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.items.add(new File(["colado no navegador"], "colado.txt", { type: "text/plain" }));
        document.body.dispatchEvent(
          new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }),
        );
      });
      await expect.poll(() => exists("/Projetos/colado.txt")).toBe(true);
      const { content } = (await run.fake.item({
        drive: DRIVE,
        path: "/Projetos/colado.txt",
        id: undefined,
      })) as { content: { size: number } };
      expect(content.size).toBe("colado no navegador".length);
      await row("colado.txt").waitFor();
    },
  );

  it(
    "Pré-visualizar on a folder result opens it with its parents, the type filter cleared, and Back returns",
    { timeout: 300_000 },
    async () => {
      const { page } = run;
      if ((await browserView().count()) === 0) await openFinanceSite(run);
      await page
        .getByRole("navigation", { name: "Caminho" })
        .getByRole("button", { name: "Documentos" })
        .click();
      await expect.poll(trail).toEqual(["Documentos"]);
      await settled();

      // Folders named "2024" over the whole library.
      const search = page.getByRole("searchbox", { name: "Pesquisar" });
      const filters = page.getByRole("group", { name: "Filtros" });
      await search.fill("2024");
      await page.locator(".search-filter-toggle").click();
      await filters.getByRole("button", { name: "Tudo", exact: true }).click();
      await filters.getByRole("button", { name: "Pastas", exact: true }).click();
      await page.locator(".header-layer").click({ position: { x: 5, y: 300 } });
      await expect.poll(() => filters.count()).toBe(0);
      await expect.poll(shown).toEqual(["2024 | Projetos"]);

      await row("2024").click({ button: "right" });
      await page.getByRole("menuitem", { name: "Pré-visualizar" }).click();
      await expect.poll(trail).toEqual(["Documentos", "Projetos", "2024"]);
      await expect.poll(() => search.inputValue()).toBe("");
      // The type filter is back to every type: the folder's file shows.
      await expect.poll(shown).toEqual(["Plano.docx"]);

      await page.getByRole("button", { name: "Voltar" }).click();
      await expect.poll(trail).toEqual(["Documentos"]);
      await settled();
      await row("Projetos").waitFor();
    },
  );
});
