// A search over the whole of a library of 20,000 items (20 folders of 1,000 files) from the fake
// services, in Chromium, from a release build of the page: the time from the last keystroke in
// the header's search box to the results on screen, beside the same Graph requests (the ones the
// page sent for that keystroke's search, in the same order) sent straight to the fake from the
// same page in the same run. Two queries: one whose matches pass the page's cap of 1,000 results
// (five pages of the fake's 200), and one with a match in each folder.
// Run by hand: bench/page [runs]. Not a test: it fails only when the page never gets there.
import { type Page } from "playwright-core";
import { afterAll, beforeAll, it } from "vitest";
import {
  fixtureWith,
  frameWhen,
  median,
  openFinanceiro,
  reportLine,
  RUNS,
  startBenchApp,
  type BenchApp,
} from "./support";

const FOLDERS = 20;
const PER_FOLDER = 1000;

/** Each query is typed in full but its last character, left to settle, then that character. */
const QUERIES = [
  { query: "relatorio", results: 1000 },
  { query: "relatorio-0420", results: FOLDERS },
];

declare global {
  interface Window {
    benchLastKey: number;
  }
}

let bench: BenchApp | undefined;

beforeAll(async () => {
  const folders = Array.from({ length: FOLDERS }, (_, i) => ({
    name: `Lote ${String(i + 1).padStart(2, "0")}`,
    children: [],
    generate: { count: PER_FOLDER, name: "relatorio-{n:4}.txt", size: 100, seed: 20_000 + i },
  }));
  bench = await startBenchApp(await fixtureWith(folders));
  await bench.harness.page.addInitScript(() => {
    window.benchLastKey = 0;
    document.addEventListener(
      "keydown",
      () => {
        window.benchLastKey = performance.now();
      },
      true,
    );
  });
}, 300_000);

afterAll(async () => {
  await bench?.stop();
});

const LIST = ".library-browser ul[aria-label='Itens']";

/** The search for `query` has had its reply, the browser is no longer busy and shows `count` rows. */
function searchShown(query: string, count: number): string {
  const request = `search(q='${encodeURIComponent(query)}')`;
  return `window.benchRequests.some((r) => r.url.includes(${JSON.stringify(request)}) && r.end !== null) &&
    document.querySelector(".library-browser")?.getAttribute("aria-busy") !== "true" &&
    document.querySelector("${LIST}")?.childElementCount === ${count} &&
    document.querySelector("${LIST} .entry-name")?.textContent.includes(${JSON.stringify(query)})`;
}

/** ms from the last keystroke of `query` to its results drawn, and the requests sent for them. */
async function searched(
  page: Page,
  query: string,
  results: number,
): Promise<{
  ms: number;
  firstSent: number;
  afterReplies: number;
  requests: { url: string; headers: [string, string][] }[];
}> {
  const box = page.getByRole("searchbox", { name: "Pesquisar" });
  await box.fill("");
  await box.fill(query.slice(0, -1));
  await page.waitForFunction(
    `document.querySelector(".library-browser")?.getAttribute("aria-busy") !== "true" &&
     window.benchRequests.every((r) => r.end !== null)`,
  );
  await page.evaluate(() => {
    window.benchRequests = [];
  });
  const drawn = frameWhen(page, searchShown(query, results));
  await box.press(query.slice(-1));
  const end = await drawn;
  const { key, firstSent, lastReply, requests } = await page.evaluate(() => ({
    key: window.benchLastKey,
    firstSent: Math.min(...window.benchRequests.map((r) => r.start)),
    lastReply: Math.max(...window.benchRequests.map((r) => r.end ?? 0)),

    requests: window.benchRequests.map(({ url, headers }) => ({ url, headers })),
  }));
  return { ms: end - key, firstSent: firstSent - key, afterReplies: end - lastReply, requests };
}

/**
 * The reference: the same requests from the same page, one after another, each reply read as
 * JSON. Each address gets a parameter of its own that the fake ignores, so that the browser asks
 * the fake's leave (CORS) for it as it did for the page's own new addresses, instead of taking
 * the answer it keeps for a few seconds.
 */
async function straight(
  page: Page,
  requests: { url: string; headers: [string, string][] }[],
): Promise<number> {
  return page.evaluate(async (sent) => {
    const unique = `bench=${String(Date.now())}-${String(Math.random()).slice(2)}`;
    const start = performance.now();
    for (const { url, headers } of sent) {
      const reply = await fetch(`${url}${url.includes("?") ? "&" : "?"}${unique}`, { headers });
      if (!reply.ok) throw new Error(`${url}: ${String(reply.status)}`);
      await reply.json();
    }
    return performance.now() - start;
  }, requests);
}

it(
  `a search over a library of ${String(FOLDERS * PER_FOLDER)} items against its requests sent straight`,
  { timeout: 600_000 },
  async () => {
    if (bench === undefined) throw new Error("no app");
    const { page } = bench.harness;
    await openFinanceiro(bench);
    await page.getByRole("button", { name: "Filtros", exact: true }).click();
    await page
      .getByRole("group", { name: "Filtros" })
      .getByRole("button", { name: "Tudo", exact: true })
      .click();
    // The panel closes on a click beside it.
    await page.locator(".header-layer").click({ position: { x: 5, y: 400 } });

    const lines = [];
    for (const { query, results } of QUERIES) {
      const ours: number[] = [];
      const reference: number[] = [];
      const firstSent: number[] = [];
      const afterReplies: number[] = [];
      let requests = 0;
      for (let run = 0; run < RUNS; run += 1) {
        const search = await searched(page, query, results);
        ours.push(search.ms);
        firstSent.push(search.firstSent);
        afterReplies.push(search.afterReplies);
        reference.push(await straight(page, search.requests));
        requests = search.requests.length;
      }
      lines.push(
        reportLine(
          `"${query}" (${String(results)}, ${String(requests)} req.)`,
          ours,
          reference,
          "straight",
        ),
        `${"  first request sent after".padEnd(34)} ${median(firstSent).toFixed(1).padStart(8)} ms`,
        `${"  of which after the last reply".padEnd(34)} ${median(afterReplies).toFixed(1).padStart(8)} ms`,
      );
    }
    console.log(
      [
        `search over ${String(FOLDERS * PER_FOLDER)} items, last keystroke to results drawn, median of ${String(RUNS)} runs (goal: ratio at most 2)`,
        ...lines,
      ].join("\n"),
    );
  },
);
