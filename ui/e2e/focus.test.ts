// The keyboard focus in a long folder in a real browser (Debian's Chromium, headless) against
// the fake tenant: only the rows near the visible part are drawn, and a row holding the focus
// that is scrolled far off and back has it again.
import { describe, expect, it } from "vitest";
import { appHarnessRun, openFinanceSite } from "./support";

const run = appHarnessRun();

/** The focused element's label or text, and the place in the folder of the entry holding it. */
function focused(): Promise<{ label: string | null; entry: string | null }> {
  return run.page.evaluate(() => {
    const element = document.activeElement;
    return {
      label: element?.getAttribute("aria-label") ?? element?.textContent ?? null,
      entry: element?.closest("[data-entry-id]")?.getAttribute("aria-posinset") ?? null,
    };
  });
}

describe("the keyboard focus in a long folder in Chromium", () => {
  it("a focused row scrolled out of the drawn rows and back has the focus again, and Tab goes on from it", async () => {
    await openFinanceSite(run);
    const { page } = run;
    const view = page.locator(".library-browser");
    const body = view.locator(".browser-body");
    const name = (text: string) => view.locator(".entry-row .entry-name", { hasText: text });
    await view.getByRole("button", { name: "Arquivo morto", exact: true }).click();
    await expect
      .poll(() => view.locator(".entry-row").first().getAttribute("aria-setsize"))
      .toBe("450");
    await expect.poll(() => view.getAttribute("aria-busy")).toBe("false");
    // No row under the pointer: a hovered row would show its buttons to Tab.
    await page.mouse.move(0, 0);

    await name("registro-001.txt").focus();
    await expect.poll(focused).toEqual({ label: "registro-001.txt", entry: "1" });
    await body.evaluate((element) => {
      element.scrollTo(0, element.scrollHeight);
    });
    await expect.poll(() => name("registro-001.txt").count()).toBe(0);
    // While the row is away the list holds the focus, not the page.
    await expect.poll(focused).toEqual({ label: "Itens", entry: null });

    await body.evaluate((element) => {
      element.scrollTo(0, 0);
    });
    await expect.poll(focused).toEqual({ label: "registro-001.txt", entry: "1" });
    await page.keyboard.press("Tab");
    await expect.poll(focused).toEqual({ label: "Selecionar item", entry: "2" });
  });
});
