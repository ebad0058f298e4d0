// The entries' menus in a real browser (Debian's Chromium, headless) against the fake tenant:
// the keyboard moves through a row's menu and runs the entry it is on; a dialog opened from the
// menu holds the focus until it closes and then gives it back to the menu's button.
import { describe, expect, it } from "vitest";
import { appHarnessRun, openFinanceSite } from "./support";

const run = appHarnessRun();

function focusedText(): Promise<string | null> {
  return run.page.evaluate(() => {
    const focused = document.activeElement;
    return focused?.getAttribute("aria-label") ?? focused?.textContent ?? null;
  });
}

describe("the entries' menus in Chromium", () => {
  it("a row's menu: down twice and Enter runs the third entry", async () => {
    await openFinanceSite(run);
    const { page } = run;
    const view = page.locator(".library-browser");
    const row = view
      .locator(".entry-row")
      .filter({ has: page.locator(".entry-name", { hasText: "notas.txt" }) });
    await expect.poll(() => row.count()).toBe(1);
    await expect.poll(() => view.getAttribute("aria-busy")).toBe("false");
    const button = row.getByRole("button", { name: "Mais ações para notas.txt" });
    const menu = page.getByRole("menu", { name: "Ações de notas.txt" });
    const entries = () => menu.getByRole("menuitem").allTextContents();

    // The row's buttons show while the pointer is over it.
    await row.hover();
    await button.click();
    await expect
      .poll(async () => (await entries()).slice(0, 3))
      .toEqual(["Pré-visualizar", "Histórico de versões", "Adicionar aos Favoritos"]);
    await expect.poll(focusedText).toBe("Pré-visualizar");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await expect.poll(focusedText).toBe("Adicionar aos Favoritos");
    await page.keyboard.press("Enter");
    await expect.poll(() => menu.count()).toBe(0);

    // The entry ran: the same place in the menu now removes the file from the favourites.
    await row.hover();
    await button.click();
    await expect.poll(async () => (await entries())[2]).toBe("Remover dos Favoritos");
    await page.keyboard.press("Escape");
    await expect.poll(() => menu.count()).toBe(0);
  });

  // Each dialog, opened by the keyboard and by the pointer: the element its focus starts on.
  it.each([
    ["Compartilhar", "Compartilhar", "keyboard", "E-mail do destinatário"],
    ["Compartilhar", "Compartilhar", "pointer", "E-mail do destinatário"],
    ["Renomear", "Renomear Item", "keyboard", "Nome do arquivo"],
    ["Mover para...", 'Mover "notas.txt"', "pointer", null],
    ["Excluir", "Excluir Item", "keyboard", null],
  ] as const)(
    "%s (the dialog %s) opened from a row's menu by the %s holds the focus and gives it back",
    async (entry, title, by, field) => {
      const { page } = run;
      const view = page.locator(".library-browser");
      const row = view
        .locator(".entry-row")
        .filter({ has: page.locator(".entry-name", { hasText: "notas.txt" }) });
      const button = row.getByRole("button", { name: "Mais ações para notas.txt" });
      const menu = page.getByRole("menu", { name: "Ações de notas.txt" });
      await row.hover();
      await button.click();
      await expect.poll(focusedText).toBe("Pré-visualizar");
      if (by === "keyboard") {
        for (let step = 0; step < 20 && (await focusedText()) !== entry; step += 1) {
          await page.keyboard.press("ArrowDown");
        }
        expect(await focusedText()).toBe(entry);
        await page.keyboard.press("Enter");
      } else {
        await menu.getByRole("menuitem", { name: entry, exact: true }).click();
      }
      const dialog = page.getByRole("dialog", { name: title });
      await dialog.waitFor();
      await expect.poll(() => menu.count()).toBe(0);
      const inDialog = () =>
        page.evaluate(
          () =>
            document.activeElement?.closest("[role=dialog]")?.getAttribute("aria-labelledby") ??
            null,
        );
      // The focus is in the dialog, on its field where it has one, and stays there: a later
      // frame does not give it back to the row's button.
      await expect.poll(inDialog).not.toBeNull();
      if (field !== null) {
        await expect
          .poll(() =>
            dialog
              .getByLabel(field, { exact: true })
              .evaluate((element) => element === document.activeElement),
          )
          .toBe(true);
      }
      await page.waitForFunction(
        () =>
          new Promise((done) => {
            requestAnimationFrame(() => {
              done(true);
            });
          }),
      );
      for (let tab = 0; tab < 8; tab += 1) {
        await page.keyboard.press("Tab");
        expect(await inDialog()).not.toBeNull();
      }
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
      await expect.poll(focusedText).toBe("Mais ações para notas.txt");
    },
  );
});
