// Moving entries by drag in a real browser (Debian's Chromium, headless) against the fake tenant:
// two files dragged with the pointer onto a folder, the clash of one settled with "Salvar por
// cima", then Ctrl+Z; and a copy pasted onto a name in use. The tenant's own state says where each
// file is and what went to the bin.
import { describe, expect, it } from "vitest";
import DEFAULT_FIXTURE from "../../tests/fakes/fixtures/default.json";
import { appHarnessRun, openFinanceSite } from "./support";

const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

// The default tenant with a notas.txt of its own already in "Relatórios".
function fixture(): unknown {
  const copy = structuredClone(DEFAULT_FIXTURE) as {
    sites: { drives: { items: { name: string; children?: object[] }[] }[] }[];
  };
  const reports = copy.sites[0]?.drives[0]?.items.find((i) => i.name === "Relatórios");
  reports?.children?.push({ name: "notas.txt", size: 5, seed: 77 });
  return copy;
}

const run = appHarnessRun({ fixture: fixture() });

async function idAt(path: string): Promise<string | null> {
  try {
    const found = (await run.fake.item({ drive: DRIVE, path, id: undefined })) as {
      item: { id: string };
    };
    return found.item.id;
  } catch {
    return null;
  }
}

function row(name: string) {
  const { page } = run;
  return page.locator(".library-browser .entry-row", {
    has: page.getByRole("button", { name, exact: true }),
  });
}

describe("moving and copying entries in Chromium against the fake tenant", () => {
  it(
    "drags two files onto a folder, replaces the clashing one, and Ctrl+Z brings both back",
    { timeout: 300_000 },
    async () => {
      await openFinanceSite(run);
      const { page, fake } = run;
      await row("notas.txt").waitFor();
      const notas = await idAt("/notas.txt");
      const foto = await idAt("/foto.jpg");
      const old = await idAt("/Relatórios/notas.txt");

      await row("notas.txt").locator(".entry-modified").click();
      await row("foto.jpg")
        .locator(".entry-modified")
        .click({ modifiers: ["Control"] });
      const from = await row("notas.txt").locator(".entry-size").boundingBox();
      const to = await row("Relatórios").locator(".entry-size").boundingBox();
      if (from === null || to === null) throw new Error("the rows have no boxes");
      await page.mouse.move(from.x + 5, from.y + 5);
      await page.mouse.down();
      await page.mouse.move(from.x + 20, from.y + 20, { steps: 4 });
      await page.mouse.move(to.x + 5, to.y + 5, { steps: 8 });
      await expect
        .poll(() => page.getByRole("status").textContent())
        .toBe("Mover 2 itens para Relatórios");
      await page.mouse.up();

      const dialog = page.locator("#brivanta-native-upload-conflict-dialog");
      await dialog.getByRole("button", { name: "Salvar por cima" }).click();
      await expect.poll(() => idAt("/Relatórios/notas.txt")).toBe(notas);
      await expect.poll(() => idAt("/Relatórios/foto.jpg")).toBe(foto);
      const bin = ((await fake.tenant()) as { sites: { recycleBin: { itemId: string }[] }[] })
        .sites[0]?.recycleBin;
      expect(bin?.map((e) => e.itemId)).toContain(old);
      await row("foto.jpg").waitFor({ state: "detached" });

      await page.keyboard.press("Control+z");
      await expect.poll(() => idAt("/notas.txt")).toBe(notas);
      await expect.poll(() => idAt("/foto.jpg")).toBe(foto);
      expect(await idAt("/Relatórios/notas.txt")).toBeNull();
      await row("notas.txt").waitFor();
    },
  );

  it(
    "a copy pasted where its name is taken asks what to do, and its new name goes in",
    { timeout: 300_000 },
    async () => {
      const { page } = run;
      // Graph accepts the copy and reports the clash only in its monitor.
      await row("notas.txt").locator(".entry-modified").click();
      await page.keyboard.press("Control+c");
      await page.keyboard.press("Control+v");
      const dialog = page.getByRole("dialog", { name: "Conflito (Igual)" });
      await expect
        .poll(() => dialog.textContent())
        .toContain("Já existe um item chamado notas.txt");
      await expect
        .poll(() => dialog.getByRole("textbox", { name: "Novo nome" }).inputValue())
        .toBe("notas (1).txt");
      await dialog.getByRole("button", { name: "Renomear e colar" }).click();
      await expect.poll(() => idAt("/notas (1).txt")).not.toBeNull();
      await row("notas (1).txt").waitFor();
    },
  );
});
