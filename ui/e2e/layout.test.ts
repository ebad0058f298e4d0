// What only a real layout shows, in Chromium against the fake tenant: the sizes of the version,
// item and share dialogs, long names cut inside their dialogs, the list's sticky header over its
// rows while it scrolls, the save window's colours under either system colour scheme, the main
// window from 480 px to 1200 px wide (the names' column and nothing overlapping or cut), the
// search field's one clear button, the recycle bin's columns and a drop target's text.
import { readPng } from "../../tests/e2e/png.mjs";
import { readFileSync } from "node:fs";
import path from "node:path";
import type { Locator, Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { appHarnessRun, openFinanceSite } from "./support";

const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

const LONG_NAME =
  "Relatorio_consolidado_de_despesas_operacionais_do_segundo_semestre_de_2024_versao_final_revisada_pela_diretoria_financeira.txt";
const FILLERS = Array.from({ length: 30 }, (_, i) => `Lista ${String(i + 1).padStart(2, "0")}.txt`);

function layoutFixture(): unknown {
  const file = path.resolve(import.meta.dirname, "../../tests/fakes/fixtures/default.json");
  const fixture = JSON.parse(readFileSync(file, "utf8")) as {
    sites: { id: string; name: string; path: string; drives: { items: unknown[] }[] }[];
    makerData: { favorite_sites: unknown[] };
  };
  fixture.sites[0]?.drives[0]?.items.push(
    { name: LONG_NAME, content: "terceira", versions: [{ content: "primeira" }] },
    ...FILLERS.map((name) => ({ name, content: name })),
  );
  // Both sites are favourites: the header has their shortcuts to place at every width.
  fixture.makerData.favorite_sites = fixture.sites.map((site) => ({
    id: site.id,
    name: site.name,
    webUrl: `https://contoso.sharepoint.com${site.path}`,
  }));
  return fixture;
}

// The release build: one style sheet for the whole page, as the program serves it (the save window
// loads no view but its own, so under the development server it would miss the page's rules).
const run = appHarnessRun({ fixture: layoutFixture(), built: true });

function row(page: Page, name: string): Locator {
  return page.locator(".library-browser .entry-row", {
    has: page.getByRole("button", { name, exact: true }),
  });
}

/** The row of `name`, scrolled to: the list draws only the rows near its visible part. */
async function shownRow(page: Page, name: string): Promise<Locator> {
  const found = row(page, name);
  const body = page.locator(".library-browser .browser-body");
  await page.locator(".library-browser .entry-row").first().waitFor();
  await body.evaluate((el) => {
    el.scrollTop = 0;
  });
  await expect
    .poll(
      async () => {
        if ((await found.count()) > 0) return true;
        await body.evaluate((el) => {
          el.scrollTop += el.clientHeight / 2;
        });
        return false;
      },
      { timeout: 60_000 },
    )
    .toBe(true);
  await found.scrollIntoViewIfNeeded();
  return found;
}

async function box(locator: Locator) {
  const found = await locator.boundingBox();
  if (found === null) throw new Error("not on screen");
  return found;
}

/** Whether the text of the element is cut (it overflows its box) and what its tooltip says. */
function cut(locator: Locator) {
  return locator.evaluate((el) => ({
    cut: el.scrollWidth > el.clientWidth,
    title: el.getAttribute("title"),
    text: el.textContent,
  }));
}

describe("layout in Chromium against the fake tenant", () => {
  it("gives each version dialog its own size within the window and cuts a long name there", async () => {
    const { page } = run;
    await page.setViewportSize({ width: 1280, height: 800 });
    await openFinanceSite(run);
    await expect.poll(() => page.locator(".toast").count(), { timeout: 60_000 }).toBe(0);
    await (await shownRow(page, LONG_NAME)).hover();
    await row(page, LONG_NAME)
      .getByRole("button", { name: `Mais ações para ${LONG_NAME}` })
      .click();
    await page.getByRole("menu").getByRole("menuitem", { name: "Histórico de versões" }).click();

    const history = page.getByRole("dialog", { name: `Histórico de versões — ${LONG_NAME}` });
    await history.getByText("Versão 1.0").waitFor();
    const list = await box(history);
    expect(Math.round(list.width)).toBe(680);
    expect(Math.round(list.height)).toBe(560);
    // The name and the address end in an ellipsis with the whole text as the tooltip; the
    // button beside the address and the versions stay inside the dialog.
    const title = await cut(history.locator(".modal-title .modal-name"));
    expect(title).toEqual({
      cut: true,
      title: `Histórico de versões — ${LONG_NAME}`,
      text: `Histórico de versões — ${LONG_NAME}`,
    });
    const address = await cut(history.locator(".versions-address"));
    expect(address.cut).toBe(true);
    expect(address.title).toBe(address.text);
    expect(address.title).toContain(LONG_NAME.slice(0, 40));
    for (const inside of [
      history.getByRole("button", { name: "Atualizar" }),
      history.locator("li", { hasText: "Versão 1.0" }).getByRole("button", { name: "Restaurar" }),
    ]) {
      const part = await box(inside);
      expect(part.x + part.width).toBeLessThanOrEqual(list.x + list.width);
    }

    await history
      .locator("li", { hasText: "Versão 1.0" })
      .getByRole("button", { name: "Visualizar" })
      .click();
    const view = page.getByRole("dialog", { name: "Visualização — Versão 1.0" });
    await expect.poll(() => view.textContent()).not.toContain("Carregando visualização...");
    const shown = await box(view);
    expect([Math.round(shown.width), Math.round(shown.height)]).toEqual([920, 640]);
    expect((await cut(view.locator(".modal-description .modal-name"))).cut).toBe(true);
    await view.getByRole("button", { name: "Fechar" }).click();
    await view.waitFor({ state: "detached" });

    await history
      .locator("li", { hasText: "Versão 1.0" })
      .getByRole("button", { name: "Restaurar" })
      .click();
    const confirm = page.getByRole("dialog", { name: "Restaurar versão" });
    expect(Math.round((await box(confirm)).width)).toBe(520);

    // A window narrower than a dialog bounds it, with the page's margin of 1rem each side.
    await page.setViewportSize({ width: 480, height: 500 });
    await expect.poll(async () => Math.round((await box(confirm)).width)).toBe(480 - 32);
    await confirm.getByRole("button", { name: "Cancelar" }).click();
    await expect.poll(async () => Math.round((await box(history)).width)).toBe(480 - 32);
    expect(Math.round((await box(history)).height)).toBe(500 - 32);
    await history.getByRole("button", { name: "Fechar" }).click();
    await history.waitFor({ state: "detached" });
  });

  it("gives the item dialogs and the share dialog their own widths within the window", async () => {
    const { page } = run;
    // The page as the first test left it: signed in, the site open, no dialog. The first file
    // is in the list's first rows, always drawn.
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.locator(".library-browser .browser-body").evaluate((el) => {
      el.scrollTop = 0;
    });
    const name = "foto.jpg";
    const open = async (entry: string, title: string) => {
      await row(page, name).hover();
      await row(page, name)
        .getByRole("button", { name: `Mais ações para ${name}` })
        .click();
      await page.getByRole("menu").getByRole("menuitem", { name: entry }).click();
      const dialog = page.getByRole("dialog", { name: title });
      await dialog.waitFor();
      return dialog;
    };
    const close = async (dialog: Locator) => {
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
    };
    // Width, and height where the dialog has one of its own.
    const sizes: [string, string, number, number?][] = [
      ["Renomear", "Renomear Item", 400],
      ["Excluir", "Excluir Item", 400],
      ["Mover para...", `Mover "${name}"`, 500, 500],
      ["Compartilhar", "Compartilhar", 480],
    ];
    for (const [entry, title, width, height] of sizes) {
      const dialog = await open(entry, title);
      const shown = await box(dialog);
      expect([title, Math.round(shown.width)]).toEqual([title, width]);
      if (height !== undefined) expect([title, Math.round(shown.height)]).toEqual([title, height]);
      await close(dialog);
    }

    // A window narrower than a dialog bounds it, with the page's margin of 1rem each side.
    const move = await open("Mover para...", `Mover "${name}"`);
    await page.setViewportSize({ width: 420, height: 480 });
    await expect.poll(async () => Math.round((await box(move)).width)).toBe(420 - 32);
    expect(Math.round((await box(move)).height)).toBe(480 - 32);
    await close(move);
  });

  it("keeps the list's sticky header above the rows scrolled under it", async () => {
    const { page } = run;
    await page.setViewportSize({ width: 1280, height: 600 });
    // A reload finds the session and the site again, with no dialog left open.
    await page.goto(run.url);
    await shownRow(page, "Lista 30.txt");
    const body = page.locator(".library-browser .browser-body");
    await body.evaluate((el) => {
      el.scrollTop = 240;
    });
    const header = page.locator(".library-browser .entry-list-header");
    // Points of the header over the name and size columns, where rows pass beneath it.
    const hits = await header.evaluate((el) => {
      const r = el.getBoundingClientRect();
      return [0.3, 0.5, 0.7].map((at) => {
        const hit = document.elementFromPoint(r.left + r.width * at, r.top + r.height / 2);
        return hit !== null && el.contains(hit);
      });
    });
    expect(await body.evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
    expect(hits).toEqual([true, true, true]);
  });

  it.each([
    [
      "light",
      { background: "rgb(248, 250, 252)", text: "rgb(15, 23, 42)", panel: "rgb(255, 255, 255)" },
    ],
    [
      "dark",
      { background: "rgb(11, 18, 32)", text: "rgb(230, 238, 248)", panel: "rgb(15, 23, 42)" },
    ],
  ] as const)(
    "shows the save window in the system's %s scheme with legible fields",
    async (scheme, colours) => {
      const { page } = run;
      await page.emulateMedia({ colorScheme: scheme });
      // The same signed-in session and saved site, in the save window with a request waiting.
      await page.goto(`${run.url}?window=office-save`);
      const dialog = page.getByRole("region", { name: "Salvar no Brivanta" });
      const field = dialog.getByLabel("Nome do arquivo");
      await expect.poll(() => field.inputValue()).toBe("Proposta.docx");
      const seen = await page.evaluate(() => {
        const area = document.querySelector(".office-save-area");
        const input = document.querySelector<HTMLInputElement>(".office-save-name input");
        if (area === null || input === null) throw new Error("no save window");
        const parse = (text: string) => {
          const [r = 0, g = 0, b = 0, a = 1] = (text.match(/[\d.]+/g) ?? []).map(Number);
          return { r, g, b, a };
        };
        const over = (
          top: ReturnType<typeof parse>,
          under: ReturnType<typeof parse>,
        ): ReturnType<typeof parse> => ({
          r: top.r * top.a + under.r * (1 - top.a),
          g: top.g * top.a + under.g * (1 - top.a),
          b: top.b * top.a + under.b * (1 - top.a),
          a: 1,
        });
        const luminance = ({ r, g, b }: ReturnType<typeof parse>) => {
          const lin = (c: number) => {
            const s = c / 255;
            return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
          };
          return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
        };
        const contrast = (x: ReturnType<typeof parse>, y: ReturnType<typeof parse>) => {
          const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
          return ((hi ?? 0) + 0.05) / ((lo ?? 0) + 0.05);
        };
        const areaStyle = getComputedStyle(area);
        const inputStyle = getComputedStyle(input);
        const fieldBack = over(parse(inputStyle.backgroundColor), parse(areaStyle.backgroundColor));
        return {
          background: areaStyle.backgroundColor,
          text: areaStyle.color,
          fieldContrast: contrast(parse(inputStyle.color), fieldBack),
          borderContrast: contrast(
            over(parse(inputStyle.borderTopColor), parse(areaStyle.backgroundColor)),
            parse(areaStyle.backgroundColor),
          ),
        };
      });
      expect({ background: seen.background, text: seen.text }).toEqual({
        background: colours.background,
        text: colours.text,
      });
      expect(seen.fieldContrast).toBeGreaterThan(7);
      // The field's edge is seen against the window.
      expect(seen.borderContrast).toBeGreaterThan(1.3);

      // The question about a taken name, drawn over the page, is in the window's scheme too.
      await dialog.getByRole("button", { name: "Documentos" }).click();
      await dialog.getByText("Plano.docx").waitFor();
      await field.fill("Plano");
      await dialog.getByRole("button", { name: "Salvar aqui" }).click();
      const question = page.getByRole("dialog", { name: "Arquivo já existe" });
      await question.waitFor();
      expect(await question.evaluate((el) => getComputedStyle(el).backgroundColor)).toBe(
        colours.panel,
      );
      await question.getByRole("button", { name: "Cancelar" }).click();
      await question.waitFor({ state: "detached" });
    },
  );

  /**
   * What the main window shows at its present width: the width of each drawn row's name column,
   * the pairs of boxes that overlap (in the header bar, the browser's title row and the rows),
   * the boxes that reach outside the window or the browser, and the texts that are cut.
   */
  function mainWindowLayout(page: Page) {
    return page.evaluate(() => {
      interface Box {
        label: string;
        r: DOMRect;
      }
      const label = (el: Element) => {
        const name = typeof el.className === "string" ? el.className.split(" ")[0] : "";
        const text = (el.getAttribute("aria-label") ?? el.textContent).trim().slice(0, 24);
        return `${name === undefined || name === "" ? el.tagName : `.${name}`} "${text}"`;
      };
      const shown = (elements: Iterable<Element>): Box[] =>
        [...elements]
          .map((el) => ({ label: label(el), r: el.getBoundingClientRect() }))
          .filter((b) => b.r.width > 0 && b.r.height > 0);
      const meet = (a: DOMRect, b: DOMRect) =>
        a.left < b.right - 0.5 &&
        b.left < a.right - 0.5 &&
        a.top < b.bottom - 0.5 &&
        b.top < a.bottom - 0.5;
      const overlaps: string[] = [];
      const pairs = (group: Box[]) => {
        group.forEach((a, i) => {
          for (const b of group.slice(i + 1)) {
            if (meet(a.r, b.r)) overlaps.push(`${a.label} × ${b.label}`);
          }
        });
      };
      const outside: string[] = [];
      const within = (group: Box[], left: number, right: number) => {
        for (const b of group) {
          if (b.r.left < left - 0.5 || b.r.right > right + 0.5) outside.push(b.label);
        }
      };
      const all = (selector: string) => document.querySelectorAll(selector);
      const browser = document.querySelector(".library-browser")?.getBoundingClientRect();
      if (browser === undefined) throw new Error("no library browser on screen");

      const header = shown(
        all(
          ".brv-header > .header-icon-button, .header-brand, .header-search-area, .header-site-shortcuts, .header-actions > *",
        ),
      );
      pairs(header);
      within(header, 0, window.innerWidth);
      const titleRow = shown(all(".browser-title h2, .browser-status, .browser-actions > *"));
      pairs(titleRow);
      within(titleRow, browser.left, browser.right);
      const cut = [
        ...all(".brv-header button, .browser-title h2, .browser-status, .browser-actions > *"),
      ]
        .filter((el) => el.scrollWidth > el.clientWidth + 0.5)
        .map(label);
      // The search field's own parts stay inside it, clear of each other.
      const search = document.querySelector(".header-search-area")?.getBoundingClientRect();
      if (search !== undefined) {
        const parts = shown(all(".header-search-box > *"));
        pairs(parts);
        within(parts, search.left, search.right);
      }
      // A favourite-site shortcut is shown whole or not at all.
      const strip = document.querySelector(".header-site-shortcuts")?.getBoundingClientRect();
      let shortcuts = 0;
      for (const b of shown(all(".header-site-shortcuts button"))) {
        if (strip === undefined || !meet(b.r, strip)) continue;
        const whole =
          b.r.left >= strip.left - 0.5 &&
          b.r.right <= strip.right + 0.5 &&
          b.r.top >= strip.top - 0.5 &&
          b.r.bottom <= strip.bottom + 0.5;
        if (whole) shortcuts += 1;
        else cut.push(b.label);
      }

      const nameWidths: number[] = [];
      for (const row of all(".library-browser .entry-row")) {
        const main = row.querySelector(".entry-main");
        if (main === null) continue;
        nameWidths.push(Math.round(main.getBoundingClientRect().width));
        const parts = shown(
          row.querySelectorAll(".entry-main, .entry-modified, .entry-size, .entry-actions > *"),
        );
        pairs(parts);
        within(parts, browser.left, browser.right);
      }
      return { nameWidths, overlaps, outside, cut, shortcuts };
    });
  }

  it.each([
    [1200, false, 2],
    [950, false, 2],
    [800, false, 2],
    [720, false, 1],
    [700, false, 0],
    [600, false, 0],
    [480, true, 0],
  ])(
    "at %i px wide (sidebar collapsed: %s) keeps the names 120 px wide or more, nothing overlapping or cut, and %i site shortcuts",
    async (width, collapsed, shortcuts) => {
      const { page } = run;
      await page.setViewportSize({ width, height: 700 });
      if (!page.url().endsWith("app.html")) await page.goto(run.url);
      const slot = page.locator(".sidebar-slot");
      await slot.waitFor();
      if ((await slot.getAttribute("data-collapsed")) !== String(collapsed)) {
        await page.getByRole("button", { name: "Alternar barra lateral" }).click();
      }
      // The sidebar has slid to its place and the folder is drawn.
      await expect
        .poll(() => slot.evaluate((el) => Math.round(el.getBoundingClientRect().width)))
        .toBe(collapsed ? 0 : 320);
      await expect
        .poll(() => page.locator(".library-browser .entry-row").count())
        .toBeGreaterThan(5);
      // A row under the pointer shows its buttons: they are measured too.
      await page.locator(".library-browser .entry-row").nth(1).hover();

      const seen = await mainWindowLayout(page);
      expect(Math.min(...seen.nameWidths)).toBeGreaterThanOrEqual(120);
      expect({ overlaps: seen.overlaps, outside: seen.outside, cut: seen.cut }).toEqual({
        overlaps: [],
        outside: [],
        cut: [],
      });
      expect(seen.shortcuts).toBe(shortcuts);
    },
  );

  it("shows the search field with one clear button", async () => {
    const { page } = run;
    await page.setViewportSize({ width: 1200, height: 700 });
    const field = page.getByLabel("Pesquisar", { exact: true });
    await field.fill("notas");
    await page.getByRole("button", { name: "Limpar pesquisa" }).waitFor();
    // The field's end, past its text: the engine draws its own clear button there, if any.
    const box = await field.boundingBox();
    if (box === null) throw new Error("no search field on screen");
    const picture = readPng(
      await page.screenshot({
        clip: {
          x: box.x + box.width / 2,
          y: box.y + 2,
          width: box.width / 2 - 2,
          height: box.height - 4,
        },
      }),
    );
    const colours = new Set<string>();
    for (let y = 0; y < picture.height; y += 1) {
      for (let x = 0; x < picture.width; x += 1) colours.add(picture.pixel(x, y).join(","));
    }
    expect(colours.size).toBe(1);
    await page.getByRole("button", { name: "Limpar pesquisa" }).click();
    await expect.poll(() => field.inputValue()).toBe("");
  });

  it("draws a drop target row's text clear of its name and date", async () => {
    const { page } = run;
    await page.setViewportSize({ width: 1200, height: 700 });
    const body = page.locator(".library-browser .browser-body");
    await body.evaluate((el) => {
      el.scrollTop = 0;
    });
    const from = await row(page, "foto.jpg").locator(".entry-size").boundingBox();
    const to = await row(page, "Projetos").locator(".entry-size").boundingBox();
    if (from === null || to === null) throw new Error("the rows have no boxes");
    await page.mouse.move(from.x + 5, from.y + 5);
    await page.mouse.down();
    await page.mouse.move(from.x + 20, from.y + 20, { steps: 4 });
    await page.mouse.move(to.x + 5, to.y + 5, { steps: 8 });
    const target = row(page, "Projetos");
    await target.locator(".entry-drop-overlay").waitFor();
    const clash = await target.evaluate((el) => {
      const overlay = el.querySelector(".entry-drop-overlay");
      const text = overlay?.firstChild;
      if (overlay === null || text === null || text === undefined) throw new Error("no drop text");
      const range = document.createRange();
      range.selectNodeContents(text);
      const words = range.getBoundingClientRect();
      const meet = (other: Element | null) => {
        const r = other?.getBoundingClientRect();
        return r !== undefined && words.left < r.right && r.left < words.right;
      };
      return {
        text: overlay.textContent,
        name: meet(el.querySelector(".entry-name")),
        date: meet(el.querySelector(".entry-modified")),
      };
    });
    await page.keyboard.press("Escape");
    await page.mouse.up();
    expect(clash).toEqual({ text: "Solte para mover", name: false, date: false });
  });

  it("sizes the recycle bin's columns to their content: a short name and the date on one line", async () => {
    const { page, fake } = run;
    await page.setViewportSize({ width: 1200, height: 700 });
    const auth = { authorization: `Bearer ${fake.accessToken}` };
    const put = await fetch(`${fake.graphRoot}/drives/${DRIVE}/root:/notas-2025.txt:/content`, {
      method: "PUT",
      headers: auth,
      body: "notas",
    });
    const { id } = (await put.json()) as { id: string };
    const removed = await fetch(`${fake.graphRoot}/drives/${DRIVE}/items/${id}`, {
      method: "DELETE",
      headers: auth,
    });
    expect(removed.status).toBe(204);

    // The sidebar as the widths left it: collapsed.
    const slot = page.locator(".sidebar-slot");
    if ((await slot.getAttribute("data-collapsed")) === "true") {
      await page.getByRole("button", { name: "Alternar barra lateral" }).click();
    }
    await expect
      .poll(() => slot.evaluate((el) => Math.round(el.getBoundingClientRect().width)))
      .toBe(320);
    await page.getByRole("button", { name: "Lixeira" }).click();
    const entry = page.locator(".recycle-table tbody tr", { hasText: "notas-2025.txt" });
    await entry.waitFor();
    const lines = await entry.evaluate((tr) => {
      // The lines the cell's text takes: the tops of its text's boxes.
      const oneLine = (cell: Element | null | undefined) => {
        if (cell === null || cell === undefined) return false;
        const tops = new Set<number>();
        const texts = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
        for (let node = texts.nextNode(); node !== null; node = texts.nextNode()) {
          const range = document.createRange();
          range.selectNodeContents(node);
          for (const r of range.getClientRects()) tops.add(Math.round(r.top));
        }
        return tops.size === 1;
      };
      const cells = tr.querySelectorAll("td");
      return { name: oneLine(cells[2]), deleted: oneLine(cells[5]) };
    });
    expect(lines).toEqual({ name: true, deleted: true });
  });
});
