// The whole interface in a real browser (Debian's Chromium, headless) over the
// typed fake of the desktop host, against the fake services: sign in, connect
// a site, see its libraries, reload and land on the same site.
import { describe, expect, it } from "vitest";
import { appHarnessRun, type LogEntry } from "./support";

declare global {
  interface Window {
    e2eHostCalls: { name: string; args: Record<string, unknown> }[];
  }
}

const SITE_ADDRESS = "https://contoso.sharepoint.com/sites/Financeiro";
const SITE_ID =
  "contoso.sharepoint.com,2c712604-1370-44e7-a1f5-426573fda80a,2d2244c3-251a-49ea-93a8-39e1c3a060fe";
const USER = "ana.souza@contoso.com";
// Signing in again after a reload and listing the libraries can take a while on a busy machine.
const SHOWN_WITHIN_MS = 15_000;

const minted: string[] = [];
const run = appHarnessRun({
  onToken: (token) => {
    minted.push(token);
  },
});

async function graphRequests(): Promise<LogEntry[]> {
  const log = (await run.fake.requestLog()) as LogEntry[];
  return log.filter((e) => e.path.startsWith("/v1.0/") && e.method !== "OPTIONS");
}

function sidebar() {
  return run.page.getByRole("navigation", { name: "Bibliotecas" });
}

describe("the interface in Chromium against the fake services", () => {
  it("signs in, connects a site, shows its libraries and comes back to them after a reload", async () => {
    const { page, fake } = run;
    await page.goto(run.url);

    // Enter in each field does what the field's button does.
    const email = page.getByLabel("E-mail corporativo");
    await email.fill(USER);
    await email.press("Enter");
    const site = page.getByLabel("URL ou ID do site SharePoint");
    await site.fill(SITE_ADDRESS);
    await site.press("Enter");

    // The first start of this version greets with what's new.
    await page.getByRole("button", { name: "Entendi, vamos lá!" }).click();
    await expect
      .poll(() => sidebar().getByRole("listitem").allTextContents(), { timeout: SHOWN_WITHIN_MS })
      .toEqual(["Documentos", "Contratos"]);
    await expect
      .poll(() => page.getByRole("heading", { level: 2 }).first().textContent())
      .toBe("Documentos");

    const first = await graphRequests();
    expect(first.map((e) => e.path)).toEqual(
      expect.arrayContaining([
        "/v1.0/sites/contoso.sharepoint.com:/sites/Financeiro",
        `/v1.0/sites/${SITE_ID}/drives`,
      ]),
    );
    expect(first.every((e) => minted.includes(e.headers.authorization?.slice(7) ?? ""))).toBe(true);
    await fake.clearLog();

    await page.reload();

    await expect
      .poll(() => sidebar().getByRole("listitem").allTextContents(), { timeout: SHOWN_WITHIN_MS })
      .toEqual(["Documentos", "Contratos"]);
    expect(await page.getByRole("button", { name: "Entendi, vamos lá!" }).count()).toBe(0);
    const again = await graphRequests();
    // Restored from the saved state: the libraries are listed anew, the address not resolved again.
    expect(again.map((e) => e.path)).toContain(`/v1.0/sites/${SITE_ID}/drives`);
    expect(again.map((e) => e.path)).not.toContain(
      "/v1.0/sites/contoso.sharepoint.com:/sites/Financeiro",
    );
    const calls = await page.evaluate(() => window.e2eHostCalls.map((c) => c.name));
    expect(calls).toContain("webdav_set_drives");
    const drives = await page.evaluate(
      () => window.e2eHostCalls.filter((c) => c.name === "webdav_set_drives").at(-1)?.args,
    );
    expect(drives).toMatchObject({
      drives: [
        { slug: "documentos", display_name: "Documentos" },
        { slug: "contratos", display_name: "Contratos" },
      ],
    });
  });
});
