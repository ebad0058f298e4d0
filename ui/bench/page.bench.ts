// The library browser with a folder of 5,000 entries from the fake services, in Chromium, from a
// release build of the page: the time from the folder's last listing reply to its rows on screen,
// of selecting all visible entries and of a Shift range over all of them, each beside the same
// rows (or the same change to them) made by a bare DOM loop in the same page and run.
// Run by hand: bench/page [runs]. Not a test: it fails only when the page never gets there.
import { readFile } from "node:fs/promises";
import path from "node:path";
import { type Page } from "playwright-core";
import { afterAll, beforeAll, it } from "vitest";
import { startFakeServices } from "../../tests/fakes/client.mjs";
import { openAppHarness, signInAndConnect, type AppHarness, UI_ROOT } from "../e2e/support";

const COUNT = 5000;
const FOLDER = "Cinco mil";
const RUNS = Math.max(1, Number(process.env.BRIVANTA_BENCH_RUNS ?? "5"));

declare global {
  interface Window {
    benchReplies: number[];
  }
}

interface Fixture {
  sites: { name: string; drives: { items: unknown[] }[] }[];
}

let fake: Awaited<ReturnType<typeof startFakeServices>>;
let harness: AppHarness | undefined;

beforeAll(async () => {
  const fixture = JSON.parse(
    await readFile(path.join(UI_ROOT, "../tests/fakes/fixtures/default.json"), "utf8"),
  ) as Fixture;
  const drive = fixture.sites.find((s) => s.name === "Financeiro")?.drives[0];
  if (drive === undefined) throw new Error("no Financeiro library in the fixture");
  drive.items.push({
    name: FOLDER,
    children: [],
    generate: { count: COUNT, name: "item-{n:4}.txt", size: 100, seed: 5000 },
  });
  fake = await startFakeServices({ fixture });
  harness = await openAppHarness(fake, undefined, { built: true });
  // When each listing reply reached the page (the time its fetch settled).
  await harness.page.addInitScript(() => {
    window.benchReplies = [];
    const original = window.fetch.bind(window);
    window.fetch = async (...args: Parameters<typeof fetch>) => {
      const reply = await original(...args);
      const [input] = args;
      const address = input instanceof Request ? input.url : String(input);
      if (address.includes("/children")) window.benchReplies.push(performance.now());
      return reply;
    };
  });
}, 300_000);

afterAll(async () => {
  await harness?.browser.close();
  await harness?.server.close();
  await fake.stop();
});

/** In the page: the time of the first frame at which the expression `done` holds, layout included. */
function frameWhen(page: Page, done: string): Promise<number> {
  return page.evaluate<number>(`new Promise((resolve) => {
    const frame = () => {
      if (${done}) {
        document.body.getBoundingClientRect();
        resolve(performance.now());
      } else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  })`);
}

const LIST = ".library-browser ul[aria-label='Itens']";
const ALL_ROWS = `document.querySelector("${LIST}")?.childElementCount === ${COUNT}`;
const ALL_SELECTED = `document.querySelectorAll("${LIST} > li[data-selected='true']").length === ${COUNT}`;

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
    window.benchReplies = [];
  });
  const drawn = frameWhen(page, ALL_ROWS);
  await folder.click();
  const end = await drawn;
  const replies = await page.evaluate(() => window.benchReplies);
  const last = replies.at(-1);
  if (last === undefined) throw new Error("no listing reply seen");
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
const SHIFT_RANGE = `const rows = document.querySelector("${LIST}").children;
  rows[0].dispatchEvent(new MouseEvent("click", { bubbles: true }));
  rows[rows.length - 1].dispatchEvent(new MouseEvent("click", { bubbles: true, shiftKey: true }));`;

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

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1
    ? (sorted[mid] ?? 0)
    : ((sorted[mid - 1] ?? 0) + (sorted[mid] ?? 0)) / 2;
}

it(
  `the library browser with ${COUNT} entries against a bare DOM loop`,
  { timeout: 600_000 },
  async () => {
    if (harness === undefined) throw new Error("no harness");
    const { page, server } = harness;
    await page.goto(server.url);
    await signInAndConnect(
      page,
      "ana.souza@contoso.com",
      "https://contoso.sharepoint.com/sites/Financeiro",
    );
    await page.getByRole("button", { name: "Entendi, vamos lá!" }).click();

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
      app.range.push(await timed(page, SHIFT_RANGE, ALL_SELECTED));
      const reference = await bareLoop(page);
      bare.rows.push(reference.rows);
      bare.select.push(reference.select);
    }

    const line = (what: string, ours: number[], reference: number[]) => {
      const a = median(ours);
      const b = median(reference);
      return `${what.padEnd(34)} ${a.toFixed(1).padStart(8)} ms   bare loop ${b.toFixed(1).padStart(8)} ms   ratio ${(a / b).toFixed(2)}`;
    };
    console.log(
      [
        `library browser, ${COUNT} entries, median of ${RUNS} runs (goal: ratio within 3)`,
        line("listing reply to rows on screen", app.rows, bare.rows),
        line("select all (visible)", app.all, bare.select),
        line("Shift range over all", app.range, bare.select),
      ].join("\n"),
    );
  },
);
