// What the page's benchmarks share: the app on a fixture of the fake services in Chromium (a
// release build of the page), the page's requests as it sends them, frame timing and medians.
import { readFile } from "node:fs/promises";
import path from "node:path";
import { type Page } from "playwright-core";
import { startFakeServices } from "../../tests/fakes/client.mjs";
import { openAppHarness, signInAndConnect, type AppHarness, UI_ROOT } from "../e2e/support";

export const RUNS = Math.max(1, Number(process.env.BRIVANTA_BENCH_RUNS ?? "5"));

/** One request of the page: its address and headers, when it was sent and when its reply came. */
export interface SentRequest {
  url: string;
  method: string;
  headers: [string, string][];
  start: number;
  end: number | null;
}

declare global {
  interface Window {
    benchRequests: SentRequest[];
  }
}

export interface Fixture {
  sites: { name: string; drives: { name?: string; items: unknown[] }[] }[];
}

/** The default fixture with `items` added to the Financeiro site's first library. */
export async function fixtureWith(items: unknown[]): Promise<Fixture> {
  const fixture = JSON.parse(
    await readFile(path.join(UI_ROOT, "../tests/fakes/fixtures/default.json"), "utf8"),
  ) as Fixture;
  const drive = fixture.sites.find((s) => s.name === "Financeiro")?.drives[0];
  if (drive === undefined) throw new Error("no Financeiro library in the fixture");
  drive.items.push(...items);
  return fixture;
}

export interface BenchApp {
  fake: Awaited<ReturnType<typeof startFakeServices>>;
  harness: AppHarness;
  stop: () => Promise<void>;
}

/** The fake services on `fixture` and the built page in Chromium, each request it sends recorded. */
export async function startBenchApp(fixture: Fixture): Promise<BenchApp> {
  const fake = await startFakeServices({ fixture });
  const harness = await openAppHarness(fake, undefined, { built: true });
  await harness.page.addInitScript(() => {
    window.benchRequests = [];
    const original = window.fetch.bind(window);
    window.fetch = async (...args: Parameters<typeof fetch>) => {
      const [input, init] = args;
      const request = input instanceof Request ? input : null;
      const address =
        input instanceof Request ? input.url : input instanceof URL ? input.href : input;
      const sent: SentRequest = {
        url: address,
        method: init?.method ?? request?.method ?? "GET",
        headers: [...new Headers(init?.headers ?? request?.headers).entries()],
        start: performance.now(),
        end: null,
      };
      window.benchRequests.push(sent);
      try {
        return await original(...args);
      } finally {
        sent.end = performance.now();
      }
    };
  });
  return {
    fake,
    harness,
    stop: async () => {
      await harness.browser.close();
      await harness.server.close();
      await fake.stop();
    },
  };
}

/** Signs Ana in on the Financeiro site, past the what's-new dialog. */
export async function openFinanceiro({ harness }: BenchApp): Promise<void> {
  const { page, server } = harness;
  await page.goto(server.url);
  await signInAndConnect(
    page,
    "ana.souza@contoso.com",
    "https://contoso.sharepoint.com/sites/Financeiro",
  );
  await page.getByRole("button", { name: "Entendi, vamos lá!" }).click();
}

/** In the page: the time of the first frame at which the expression `done` holds, layout included. */
export function frameWhen(page: Page, done: string): Promise<number> {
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

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1
    ? (sorted[mid] ?? 0)
    : ((sorted[mid - 1] ?? 0) + (sorted[mid] ?? 0)) / 2;
}

/** A line of the report: our median beside the reference's, with their ratio. */
export function reportLine(
  what: string,
  ours: number[],
  reference: number[],
  name: string,
): string {
  const a = median(ours);
  const b = median(reference);
  const spread = (v: number[]) => `${Math.min(...v).toFixed(1)}–${Math.max(...v).toFixed(1)}`;
  return `${what.padEnd(34)} ${a.toFixed(1).padStart(8)} ms (${spread(ours)})   ${name} ${b.toFixed(1).padStart(8)} ms (${spread(reference)})   ratio ${(a / b).toFixed(2)}`;
}
