// The floating selection bar over the window's lower left corner in a real browser (Debian's
// Chromium, headless) against the fake tenant: while it shows, the sidebar's "Lixeira" and the
// list's last row are where a click reaches them, not under the bar.
import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { appHarnessRun, openFinanceSite } from "./support";

// The library root's nine entries and three more: twelve rows, about as many as the window holds.
function twelveEntries(): unknown {
  const file = path.resolve(import.meta.dirname, "../../tests/fakes/fixtures/default.json");
  const fixture = JSON.parse(readFileSync(file, "utf8")) as {
    sites: { drives: { items: unknown[] }[] }[];
  };
  fixture.sites[0]?.drives[0]?.items.push(
    ...["x-um.txt", "x-dois.txt", "x-tres.txt"].map((name) => ({ name, content: name })),
  );
  return fixture;
}

const run = appHarnessRun({ fixture: twelveEntries(), built: true });

/** Whether a click at the centre of `selector`'s element lands on it (or inside it). */
function reachable(selector: string): Promise<boolean> {
  return run.page.evaluate((found) => {
    const element = document.querySelector(found);
    if (element === null) throw new Error(`no ${found} on screen`);
    const r = element.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return hit !== null && element.contains(hit);
  }, selector);
}

describe("the selection bar in Chromium", () => {
  it.each([
    [1200, 768],
    [600, 768],
  ])(
    "at %i × %i px leaves Lixeira and the last row clear while it shows",
    async (width, height) => {
      const { page } = run;
      await page.setViewportSize({ width, height });
      if ((await page.locator(".library-browser").count()) === 0) await openFinanceSite(run);
      const view = page.locator(".library-browser");
      await expect
        .poll(() => view.locator(".entry-row").first().getAttribute("aria-setsize"))
        .toBe("12");
      await expect.poll(() => view.getAttribute("aria-busy")).toBe("false");
      const bar = page.getByRole("toolbar", { name: "Seleção" });
      if ((await bar.count()) === 0) {
        await view.locator(".entry-row").first().getByRole("checkbox").check();
      }
      await bar.waitFor();

      // The bar has risen into place; the list is scrolled to its end.
      await expect.poll(() => bar.evaluate((el) => getComputedStyle(el).transform)).toBe("none");
      const body = view.locator(".browser-body");
      await body.evaluate((el) => {
        el.scrollTop = el.scrollHeight;
      });
      await expect.poll(() => reachable('.entry-row[aria-posinset="12"]')).toBe(true);
      expect(await reachable(".sidebar-trash")).toBe(true);
    },
  );
});
