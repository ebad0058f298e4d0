// The entries' menus in a real browser (Debian's Chromium, headless) against the fake tenant:
// the keyboard moves through a row's menu and runs the entry it is on.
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
});
