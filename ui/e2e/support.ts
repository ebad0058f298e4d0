// What the browser tests share: a Vite dev server for one harness page and
// Debian's Chromium, headless, driven by playwright-core.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll } from "vitest";
import { build, createServer, preview, type InlineConfig, type ViteDevServer } from "vite";
import { startFakeServices } from "../../tests/fakes/client.mjs";
import { buildSettings } from "../build-settings";

/** One entry of the fake services' request log (the fields the tests read). */
export interface LogEntry {
  server: string;
  method: string;
  path: string;
  target: string;
  status: number;
  headers: Record<string, string>;
}

export const UI_ROOT = path.resolve(import.meta.dirname, "..");

export interface PageServer {
  /** The address of the harness page. */
  url: string;
  close(): Promise<void>;
}

/** Serves the project on a free loopback port; `entry` is the harness page below ui/. */
export async function startPageServer(
  entry: string,
  config: InlineConfig = {},
): Promise<PageServer> {
  const vite: ViteDevServer = await createServer({
    root: UI_ROOT,
    configFile: path.join(UI_ROOT, "vite.config.ts"),
    logLevel: "silent",
    server: { host: "127.0.0.1", port: 0 },
    optimizeDeps: { entries: [entry] },
    ...config,
  });
  await vite.listen();
  const address = vite.httpServer?.address();
  if (address === null || typeof address !== "object") {
    await vite.close();
    throw new Error("vite has no address");
  }
  return { url: `http://127.0.0.1:${address.port}/${entry}`, close: () => vite.close() };
}

/**
 * Builds the project's harness page `entry` as a release build would (React's production
 * bundle) into a temporary folder and serves that on a free loopback port.
 */
export async function startBuiltPageServer(
  entry: string,
  config: InlineConfig = {},
): Promise<PageServer> {
  const outDir = await mkdtemp(path.join(tmpdir(), "brivanta-page-"));
  const shared: InlineConfig = {
    root: UI_ROOT,
    configFile: path.join(UI_ROOT, "vite.config.ts"),
    logLevel: "silent",
    ...config,
  };
  // Vite and the React plugin choose the production bundle and JSX form from NODE_ENV, which
  // Vitest sets to "test".
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({
      ...shared,
      build: { outDir, emptyOutDir: true, rolldownOptions: { input: path.join(UI_ROOT, entry) } },
    });
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
  const server = await preview({
    ...shared,
    build: { outDir },
    preview: { host: "127.0.0.1", port: 0 },
  });
  const address = server.httpServer.address();
  const close = async () => {
    await server.close();
    await rm(outDir, { recursive: true, force: true });
  };
  if (address === null || typeof address !== "object") {
    await close();
    throw new Error("vite preview has no address");
  }
  return { url: `http://127.0.0.1:${address.port}/${entry}`, close };
}

export interface Browser {
  context: BrowserContext;
  page: Page;
  close(): Promise<void>;
}

export async function launchChromium(): Promise<Browser> {
  const profile = await mkdtemp(path.join(tmpdir(), "brivanta-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  // Every action and navigation waits for its condition; on a busy machine the first page load of
  // a dev server that is still transforming the page takes well over Playwright's 30 s default.
  context.setDefaultTimeout(120_000);
  context.setDefaultNavigationTimeout(120_000);
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/** What the app harness needs of the fake services. */
export interface AppHarnessFakes {
  apiBase: unknown;
  mintToken(): Promise<unknown>;
}

export interface AppHarness {
  server: PageServer;
  browser: Browser;
  page: Page;
}

/**
 * The app harness page, built for the fake services at this run's free ports, open in
 * Chromium; the page gets its access tokens from the fakes, and `onToken` sees each one.
 * `built` serves a release build of the page instead of the development server.
 */
export async function openAppHarness(
  fake: AppHarnessFakes,
  onToken?: (token: string) => void,
  { built = false }: { built?: boolean } = {},
): Promise<AppHarness> {
  const api = String(fake.apiBase);
  const settings = {
    ...buildSettings("test", {}),
    graphV1Root: `${api}/v1.0`,
    graphBetaRoot: `${api}/beta`,
    authority: `${api}/common`,
    makerServiceRoot: api,
    logoUrl: `${api}/logo.svg`,
    previewFrameSources: [api],
  };
  const serve = built ? startBuiltPageServer : startPageServer;
  const server = await serve("e2e/harness/app.html", {
    mode: "test",
    define: { __BRIVANTA_CONFIG__: JSON.stringify(settings) },
  });
  const browser = await launchChromium();
  await browser.page.exposeFunction("e2eMintToken", async () => {
    const { access_token: token } = (await fake.mintToken()) as { access_token: string };
    onToken?.(token);
    return token;
  });
  return { server, browser, page: browser.page };
}

/** Signs `user` in on the harness page and connects the site at `siteAddress`. */
export async function signInAndConnect(
  page: Page,
  user: string,
  siteAddress: string,
): Promise<void> {
  await page.getByLabel("E-mail corporativo").fill(user);
  await page.getByRole("button", { name: "Entrar com Microsoft" }).click();
  await page.getByLabel("URL ou ID do site SharePoint").fill(siteAddress);
  await page.getByRole("button", { name: "Conectar site" }).click();
}

export type FakeServices = Awaited<ReturnType<typeof startFakeServices>>;

/** The fake services and the app harness page of one test file. */
export interface AppHarnessRun {
  readonly fake: FakeServices;
  readonly page: Page;
  /** The address of the harness page. */
  readonly url: string;
}

/**
 * Registers the file's hooks: before its tests the fake services (with `fixture` loaded) and the
 * app harness page in Chromium (`onToken` and `built` as for `openAppHarness`); after them, all
 * of it closed again.
 */
export function appHarnessRun(
  options: { onToken?: (token: string) => void; built?: boolean; fixture?: unknown } = {},
): AppHarnessRun {
  let fake: FakeServices | undefined;
  let harness: AppHarness | undefined;
  beforeAll(async () => {
    fake = await startFakeServices({ fixture: options.fixture });
    harness = await openAppHarness(fake, options.onToken, { built: options.built });
  }, 300_000);
  afterAll(async () => {
    await harness?.browser.close();
    await harness?.server.close();
    await fake?.stop();
  });
  const started = (): AppHarness & { fake: FakeServices } => {
    if (fake === undefined || harness === undefined) throw new Error("the harness has not started");
    return { ...harness, fake };
  };
  return {
    get fake() {
      return started().fake;
    },
    get page() {
      return started().page;
    },
    get url() {
      return started().server.url;
    },
  };
}

export const FINANCE_SITE = "https://contoso.sharepoint.com/sites/Financeiro";
export const FINANCE_USER = "ana.souza@contoso.com";

/** Opens the harness page, signs in, connects the Financeiro site and closes what's new. */
export async function openFinanceSite(run: AppHarnessRun): Promise<void> {
  await run.page.goto(run.url);
  await signInAndConnect(run.page, FINANCE_USER, FINANCE_SITE);
  await run.page.getByRole("button", { name: "Entendi, vamos lá!" }).click();
}
