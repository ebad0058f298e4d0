// The page's Graph client in a real browser (Debian's Chromium, headless)
// against the fake services on another origin: CORS preflights, paging and
// the encoding of search queries as the browser really sends them.
import { type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startFakeServices } from "../../tests/fakes/client.mjs";
import {
  launchChromium,
  startPageServer,
  type Browser,
  type LogEntry,
  type PageServer,
} from "./support";
import type { GraphHarness } from "./harness/graph";

declare global {
  interface Window {
    graphHarness: GraphHarness;
  }
}

const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

let fake: Awaited<ReturnType<typeof startFakeServices>>;
let server: PageServer | undefined;
let browser: Browser | undefined;
let page: Page;

beforeAll(async () => {
  fake = await startFakeServices();
  server = await startPageServer("e2e/harness/graph.html");
  browser = await launchChromium();
  page = browser.page;
  await page.goto(server.url);
  await page.waitForFunction(() => "graphHarness" in window);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await fake.stop();
});

beforeEach(async () => {
  await fake.reset();
});

async function graphLog(): Promise<LogEntry[]> {
  const entries = (await fake.requestLog()) as LogEntry[];
  return entries.filter((e) => e.path.startsWith("/v1.0/") || e.path.startsWith("/beta/"));
}

function roots() {
  return { v1: fake.graphRoot, beta: fake.betaRoot, token: fake.accessToken };
}

async function folderId(folder: string): Promise<string> {
  const { item } = (await fake.item({ drive: DRIVE, path: folder, id: undefined })) as {
    item: { id: string };
  };
  return item.id;
}

describe("the Graph client in Chromium against the fake services", () => {
  it("lists a folder of 450 items in three pages, each request preflighted", async () => {
    const folder = await folderId("/Arquivo morto");

    const names = await page.evaluate(
      async ({ r, drive, folder }) => {
        const client = window.graphHarness.client(r.v1, r.beta, r.token);
        return (await client.listDriveItems(drive, folder)).map((e) => e.name);
      },
      { r: roots(), drive: DRIVE, folder },
    );

    expect(names).toHaveLength(450);
    expect(names).toContain("registro-450.txt");
    const log = (await graphLog()).filter((e) => e.path.includes(`/items/${folder}/children`));
    const gets = log.filter((e) => e.method === "GET");
    expect(gets.map((e) => e.status)).toEqual([200, 200, 200]);
    expect(gets.every((e) => e.headers.authorization === `Bearer ${fake.accessToken}`)).toBe(true);
    const preflights = log.filter((e) => e.method === "OPTIONS");
    expect(preflights.length).toBeGreaterThan(0);
    expect(preflights[0]?.headers["access-control-request-headers"]).toContain("authorization");
  });

  it("stops at a next link on another host and sends nothing there", async () => {
    const foreign = `${fake.altBase}/v1.0/drives/${DRIVE}/root/children?$skiptoken=2`;
    await fake.setFault({
      method: "GET",
      path: `/v1.0/drives/${DRIVE}/root/children`,
      status: 200,
      body: { value: [{ id: "1", name: "um.txt", file: {} }], "@odata.nextLink": foreign },
    });

    const names = await page.evaluate(
      async ({ r, drive }) => {
        const client = window.graphHarness.client(r.v1, r.beta, r.token);
        return (await client.listDriveItems(drive)).map((e) => e.name);
      },
      { r: roots(), drive: DRIVE },
    );

    expect(names).toEqual(["um.txt"]);
    const all = (await fake.requestLog()) as LogEntry[];
    expect(all.filter((e) => e.server === "alt")).toEqual([]);
  });

  it("sends a quoted search as the fake expects and finds the hit's folder", async () => {
    const hits = await page.evaluate(
      async ({ r, drive }) => {
        const client = window.graphHarness.client(r.v1, r.beta, r.token);
        const found = await client.searchDriveItems(drive, "root", "d'Ana");
        return found.map((e) => [e.name, e.parentPath ?? null, e.parentIsRoot ?? false]);
      },
      { r: roots(), drive: DRIVE },
    );

    expect(hits).toEqual([["Proposta d'Ana.docx", "Relatórios", false]]);
    const search = (await graphLog()).find(
      (e) => e.method === "GET" && e.target.includes("search"),
    );
    expect(search?.target).toContain("search(q='d''Ana')");
  });

  it("reports Graph's error as a GraphApiError with status and code", async () => {
    const error = await page.evaluate(
      async ({ r, drive }) => {
        const client = window.graphHarness.client(r.v1, r.beta, r.token);
        try {
          await client.getItem(drive, "no-such-item");
          return null;
        } catch (e) {
          return window.graphHarness.describeError(e);
        }
      },
      { r: roots(), drive: DRIVE },
    );

    expect(error).toMatchObject({ name: "GraphApiError", status: 404, code: "itemNotFound" });
  });
});
