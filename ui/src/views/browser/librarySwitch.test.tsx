// Another library picked while the browser shows one: until the new library's listing comes,
// nothing of the one before is listed (to open or act on), and what of the one before answers
// late never lists there; the browser itself stays (its history, clipboard and undo live on).
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, uninstallFakeHost, type FakeHost } from "../../host/fake";
import type { DriveSummary } from "../../lib/graph";
import { jsonReply, scriptedFetch } from "../../test/fetchStub";
import { browserProps, mountBrowser, row, shownNames } from "./testProps";

const D1: DriveSummary = { id: "d1", name: "Documentos" };
const D2: DriveSummary = { id: "d2", name: "Contratos" };

let host: FakeHost;
let graph: ReturnType<typeof scriptedFetch>;
/** Listings that wait for `release`, by library ("d1", "d2"). */
let holding: Set<string>;
let release: () => void;
let released: Promise<void>;

const LISTINGS: Record<string, object[]> = {
  d1: [
    { id: "p1", name: "Pasta", folder: {} },
    { id: "a", name: "a.txt", file: {}, size: 1 },
  ],
  d2: [{ id: "c", name: "contrato.pdf", file: {}, size: 1 }],
};

beforeEach(() => {
  window.localStorage.clear();
  holding = new Set();
  released = new Promise((resolve) => {
    release = resolve;
  });
  graph = scriptedFetch([
    {
      url: /\/drives\/(d[12])\/root\/children/,
      reply: async (r) => {
        const drive = /drives\/(d[12])\//.exec(r.url)?.[1] ?? "";
        if (holding.has(drive)) await released;
        return jsonReply(200, { value: LISTINGS[drive] });
      },
    },
    { url: /get-user-data-app/, reply: () => jsonReply(200, {}) },
    { method: "POST", url: /save-user-data-app/, reply: () => jsonReply(200, {}) },
  ]);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => graph.fetch(input as string, init));
  host = installFakeHost();
  host.httpHandler = () => ({ status: 200, body: "{}" });
  host.handle("zip_and_upload_to_sharepoint", async () => {
    await released;
    return { zip_name: "lote.zip" };
  });
});

afterEach(() => {
  uninstallFakeHost();
  vi.restoreAllMocks();
});

const listingsOf = (drive: string) =>
  graph.requests.filter((r) => r.url.includes(`/drives/${drive}/root/children`)).length;

/** What the user has going in "Documentos" when "Contratos" is picked. */
const before: [string, () => Promise<void>][] = [
  ["the list view", () => Promise.resolve()],
  [
    "the grid view",
    () => {
      fireEvent.click(screen.getByRole("button", { name: "Grade" }));
      return Promise.resolve();
    },
  ],
  [
    "a refresh of Documentos still running",
    async () => {
      holding.add("d1");
      const listed = listingsOf("d1");
      fireEvent.click(screen.getByRole("button", { name: "Atualizar" }));
      await waitFor(() => {
        expect(listingsOf("d1")).toBe(listed + 1);
      });
    },
  ],
  [
    "a zip into Documentos still running",
    async () => {
      fireEvent.click(within(row("a.txt")).getByRole("checkbox"));
      fireEvent.click(
        within(screen.getByRole("toolbar", { name: "Seleção" })).getByRole("button", {
          name: "Compactar no SharePoint",
        }),
      );
      fireEvent.click(screen.getByRole("button", { name: "Compactar" }));
      await waitFor(() => {
        expect(host.callsOf("zip_and_upload_to_sharepoint")).toHaveLength(1);
      });
    },
  ],
];

describe("another library picked", () => {
  it.each(before)("with %s: nothing of the library before is listed", async (_case, start) => {
    const rerender = await mountBrowser(browserProps({ library: D1 }), "a.txt");
    const browser = screen.getByRole("region", { name: "Documentos" });
    await start();
    holding.add("d2");
    rerender(browserProps({ library: D2 }));
    await waitFor(() => {
      expect(listingsOf("d2")).toBe(1);
    });
    expect(shownNames()).toEqual([]);
    expect(screen.getAllByText("Carregando itens...").length).toBeGreaterThan(0);

    release();
    await waitFor(() => {
      expect(shownNames()).toEqual(["contrato.pdf"]);
    });
    await waitFor(() => {
      expect(screen.getByRole("region", { name: "Contratos" })).toHaveAttribute(
        "aria-busy",
        "false",
      );
    });
    expect(shownNames()).toEqual(["contrato.pdf"]);
    // The same browser, not a new one: what it keeps across libraries stays.
    expect(screen.getByRole("region", { name: "Contratos" })).toBe(browser);
  });
});
