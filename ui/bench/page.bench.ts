// The library browser with a folder of 5,000 entries from the fake services, in Chromium, from a
// release build of the page: the time from the folder's last listing reply to its rows on screen,
// of selecting all visible entries and of a Shift range over all of them, each beside the same
// rows (or the same change to them) made by a bare DOM loop in the same page and run.
// Run by hand: bench/page [runs]. Not a test: it fails only when the page never gets there.
import { type Page } from "playwright-core";
import { afterAll, beforeAll, it } from "vitest";
import {
  fixtureWith,
  frameWhen,
  openFinanceiro,
  reportLine,
  RUNS,
  startBenchApp,
  type BenchApp,
} from "./support";

const COUNT = 5000;
const FOLDER = "Cinco mil";

let bench: BenchApp | undefined;

beforeAll(async () => {
  bench = await startBenchApp(
    await fixtureWith([
      {
        name: FOLDER,
        children: [],
        generate: { count: COUNT, name: "item-{n:4}.txt", size: 100, seed: 5000 },
      },
    ]),
  );
}, 300_000);

afterAll(async () => {
  await bench?.stop();
});

const LIST = ".library-browser ul[aria-label='Itens']";
// The list draws the rows near its visible part; each row tells the folder's size.
const ALL_ROWS = `document.querySelector("${LIST} > li[aria-posinset='1'][aria-setsize='${COUNT}']") !== null`;
const ALL_SELECTED = `[...document.querySelectorAll(".library-browser *")].some((el) =>
    el.childElementCount === 0 && el.textContent.trim() === "${COUNT} selecionados") &&
  [...document.querySelectorAll("${LIST} > li")].every((li) => li.dataset.selected === "true")`;

/** Opens the folder from the library's root: ms from the last listing reply to all rows drawn. */
async function listing(page: Page): Promise<number> {
  // The library's root is a button in the trail only below it.
  const root = page
    .getByRole("navigation", { name: "Caminho" })
    .getByRole("button", { name: "Documentos" });
  if ((await root.count()) > 0) await root.click();
  const folder = page
    .locator(".library-browser")
    .getByRole("button", { name: FOLDER, exact: true });
  await folder.waitFor();
  await page.evaluate(() => {
    window.benchRequests = [];
  });
  const drawn = frameWhen(page, ALL_ROWS);
  await folder.click();
  const end = await drawn;
  const replies = await page.evaluate(() =>
    window.benchRequests.filter((r) => r.url.includes("/children")).map((r) => r.end),
  );
  const last = replies.at(-1);
  if (last === undefined || last === null) throw new Error("no listing reply seen");
  return end - last;
}

/** ms from a change started in the page by the statements `act` to the first frame at which `done` holds. */
async function timed(page: Page, act: string, done: string): Promise<number> {
  const start = await page.evaluate<number>(`(() => {
    const start = performance.now();
    ${act};
    return start;
  })()`);
  return (await frameWhen(page, done)) - start;
}

const clearSelection = `document.querySelector(".library-browser .entry-list-header input")?.checked &&
  document.querySelector(".library-browser .entry-list-header input").click()`;
const SELECT_ALL = `document.querySelector(".library-browser .entry-list-header input").click()`;
const FIRST_ROW = `document.querySelector("${LIST} > li[aria-posinset='1']")`;
const LAST_ROW = `document.querySelector("${LIST} > li[aria-posinset='${COUNT}']")`;
const SCROLL_BODY = `document.querySelector(".library-browser .browser-body")`;
const SHIFT_RANGE = `${LAST_ROW}.dispatchEvent(new MouseEvent("click", { bubbles: true, shiftKey: true }))`;

/**
 * The reference: the app's list hidden, the same number of rows cloned from its first row by a
 * bare loop into a list of the same classes, and then the same selection change made by a loop.
 */
async function bareLoop(page: Page): Promise<{ rows: number; select: number }> {
  const rows = await timed(
    page,
    `const app = document.querySelector("${LIST}");
     app.style.display = "none";
     const template = app.children[0];
     const list = document.createElement("ul");
     list.id = "bench-bare";
     for (let i = 0; i < ${COUNT}; i += 1) {
       const row = template.cloneNode(true);
       row.querySelector(".entry-name").textContent = "item-" + String(i + 1).padStart(4, "0") + ".txt";
       row.dataset.selected = "false";
       list.appendChild(row);
     }
     app.after(list);`,
    `document.getElementById("bench-bare")?.childElementCount === ${COUNT}`,
  );
  const select = await timed(
    page,
    `for (const row of document.getElementById("bench-bare").children) {
       row.dataset.selected = "true";
       row.querySelector("input").checked = true;
     }`,
    `document.querySelectorAll("#bench-bare > li[data-selected='true']").length === ${COUNT}`,
  );
  await page.evaluate((list) => {
    document.getElementById("bench-bare")?.remove();
    const app = document.querySelector<HTMLElement>(list);
    if (app !== null) app.style.display = "";
  }, LIST);
  return { rows, select };
}

it(
  `the library browser with ${COUNT} entries against a bare DOM loop`,
  { timeout: 600_000 },
  async () => {
    if (bench === undefined) throw new Error("no app");
    const { page } = bench.harness;
    await openFinanceiro(bench);

    const app = { rows: [] as number[], all: [] as number[], range: [] as number[] };
    const bare = { rows: [] as number[], select: [] as number[] };
    for (let run = 0; run < RUNS; run += 1) {
      app.rows.push(await listing(page));
      app.all.push(await timed(page, SELECT_ALL, ALL_SELECTED));
      await timed(
        page,
        clearSelection,
        `!document.querySelector("${LIST} > li[data-selected='true']")`,
      );
      // The range from the first entry to the last, drawn once scrolled to the folder's end.
      await timed(page, `${SCROLL_BODY}.scrollTop = 0`, `${FIRST_ROW} !== null`);
      await page.evaluate(`${FIRST_ROW}.dispatchEvent(new MouseEvent("click", { bubbles: true }))`);
      await timed(
        page,
        `${SCROLL_BODY}.scrollTop = ${SCROLL_BODY}.scrollHeight`,
        `${LAST_ROW} !== null`,
      );
      app.range.push(await timed(page, SHIFT_RANGE, ALL_SELECTED));
      await timed(page, `${SCROLL_BODY}.scrollTop = 0`, `${FIRST_ROW} !== null`);
      const reference = await bareLoop(page);
      bare.rows.push(reference.rows);
      bare.select.push(reference.select);
    }

    console.log(
      [
        `library browser, ${COUNT} entries, median of ${RUNS} runs (goal: ratio within 3)`,
        reportLine("listing reply to rows on screen", app.rows, bare.rows, "bare loop"),
        reportLine("select all (visible)", app.all, bare.select, "bare loop"),
        reportLine("Shift range over all", app.range, bare.select, "bare loop"),
      ].join("\n"),
    );
  },
);
