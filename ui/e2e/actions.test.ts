// Acting on documents in a real browser (Debian's Chromium, headless) over the
// typed fake of the desktop host, against the fake tenant: selecting with Ctrl,
// renaming, moving, deleting and making a favourite, each change seen in the
// fake tenant's own state.
import { describe, expect, it } from "vitest";
import { appHarnessRun, openFinanceSite } from "./support";

const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

const run = appHarnessRun();

/** Whether the fake tenant holds an item at this path of the library. */
async function exists(path: string): Promise<boolean> {
  try {
    await run.fake.item({ drive: DRIVE, path, id: undefined });
    return true;
  } catch {
    return false;
  }
}

function row(name: string) {
  const { page } = run;
  return page.locator(".library-browser .entry-row", {
    has: page.getByRole("button", { name, exact: true }),
  });
}

/** The row's buttons show while the pointer is over it, as a user would have it. */
async function fromRowMenu(name: string, entry: string): Promise<void> {
  const { page } = run;
  await row(name).hover();
  await row(name)
    .getByRole("button", { name: `Mais ações para ${name}` })
    .click();
  await page.getByRole("menu").getByRole("menuitem", { name: entry }).click();
}

describe("acting on documents in Chromium against the fake tenant", () => {
  it(
    "selects two files, renames, moves, deletes and favourites, as the tenant sees",
    { timeout: 300_000 },
    async () => {
      await openFinanceSite(run);
      const { page, fake } = run;
      await row("notas.txt").waitFor();

      await row("notas.txt").locator(".entry-modified").click();
      await row("Plano.docx")
        .locator(".entry-modified")
        .click({ modifiers: ["Control"] });
      const bar = page.getByRole("toolbar", { name: "Seleção" });
      await expect.poll(() => bar.textContent()).toContain("2 selecionados");
      await expect.poll(() => bar.textContent()).toContain("notas.txt, Plano.docx");

      await fromRowMenu("notas.txt", "Renomear");
      const rename = page.getByRole("dialog", { name: "Renomear Item" });
      await rename.getByPlaceholder("Nome do arquivo").fill("notas-2026.txt");
      await rename.getByRole("button", { name: "Salvar" }).click();
      await expect.poll(() => exists("/notas-2026.txt")).toBe(true);
      expect(await exists("/notas.txt")).toBe(false);
      await row("notas-2026.txt").waitFor();

      await fromRowMenu("Plano.docx", "Mover para...");
      const move = page.getByRole("dialog", { name: 'Mover "Plano.docx"' });
      await move.getByRole("option", { name: "Projetos" }).click();
      await move.getByRole("button", { name: "Mover aqui" }).click();
      await expect.poll(() => exists("/Projetos/Plano.docx")).toBe(true);
      expect(await exists("/Plano.docx")).toBe(false);

      await fromRowMenu("Texto.eml", "Excluir");
      const remove = page.getByRole("dialog", { name: "Excluir Item" });
      await remove.getByRole("button", { name: "Excluir" }).click();
      await expect.poll(() => exists("/Texto.eml")).toBe(false);
      await row("Texto.eml").waitFor({ state: "detached" });

      await fromRowMenu("Mensagem.eml", "Adicionar aos Favoritos");
      await expect
        .poll(async () => {
          const { saves } = (await fake.maker()) as { saves: unknown[] };
          return JSON.stringify(saves.at(-1) ?? null);
        })
        .toContain("Mensagem.eml");
      await page.getByRole("button", { name: "Favoritos", exact: true }).click();
      const panel = page.getByRole("complementary", { name: "Favoritos" });
      await panel.getByRole("button", { name: "Mensagem.eml", exact: true }).waitFor();
    },
  );
});
