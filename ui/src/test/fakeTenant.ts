// The fake Microsoft 365 services for component tests: started once per test
// file, and window.fetch sending the page's Graph requests there with the
// fake tenant's token instead of the test session's.
import { afterAll, afterEach, beforeAll, beforeEach, vi } from "vitest";
import { config } from "../config";
// @ts-expect-error -- the fake services' client is plain JavaScript without type declarations
import { startFakeServices as start } from "../../../tests/fakes/client.mjs";

export interface LogEntry {
  method: string;
  path: string;
  bodyText?: string;
  status: number;
}

export interface FakeTenant {
  apiBase: string;
  graphRoot: string;
  accessToken: string;
  reset(): Promise<void>;
  loadFixture(fixture: unknown): Promise<void>;
  setFault(fault: object): Promise<unknown>;
  setSettings(settings: object): Promise<unknown>;
  requestLog(options?: { since?: number }): Promise<LogEntry[]>;
  clearLog(): Promise<void>;
  item(query: { drive: string; path?: string; id?: string }): Promise<{
    item: { id: string; name: string };
    content?: { sha256: string; size: number };
  }>;
  stop(): Promise<void>;
}

// The tenant every test starts from, to extend with items of its own.
export { default as DEFAULT_FIXTURE } from "../../../tests/fakes/fixtures/default.json";

/** How long a test file's hooks may wait for the fake services to start or stop. */
export const FAKE_START_MS = 180_000;

export const startFakeTenant = start as () => Promise<FakeTenant>;

/** The DOM test environment's Blob has no arrayBuffer(); its FileReader reads it. */
function bytesOf(blob: Blob): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      resolve(reader.result as ArrayBuffer);
    };
    reader.onerror = () => {
      reject(new Error("the test's blob could not be read"));
    };
    reader.readAsArrayBuffer(blob);
  });
}

/**
 * Sends the page's Graph requests (to the build's fake origin) to this run's fake services.
 * Bytes cross between the DOM's Blob and Node's fetch as plain buffers, as they do in a browser.
 */
export function routeGraphTo(fake: FakeTenant): void {
  const realFetch = globalThis.fetch.bind(globalThis);
  const origin = new URL(config.graphV1Root).origin;
  vi.spyOn(window, "fetch").mockImplementation(async (input, init = {}) => {
    const address =
      typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    const headers = new Headers(init.headers);
    if (headers.has("Authorization")) headers.set("Authorization", `Bearer ${fake.accessToken}`);
    const body = init.body instanceof Blob ? await bytesOf(init.body) : init.body;
    const response = await realFetch(address.replace(origin, fake.apiBase), {
      ...init,
      headers,
      body,
    });
    const type = response.headers.get("content-type") ?? "";
    return Object.assign(response, {
      blob: async () => new Blob([await response.arrayBuffer()], { type }),
    });
  });
}

export interface FakeTenantSetUp {
  /** The tenant each test starts from (a fresh copy each time); none resets it to its default. */
  fixture?: () => unknown;
  /** window.fetch sends the page's Graph requests to the fake services (as routeGraphTo does). */
  routeGraph?: boolean;
}

/**
 * The set-up a test file over the fake services repeats: the services started once for the
 * file and stopped after it, the tenant loaded before each test, the mocks restored after it.
 * The tenant given back forwards to the services this file started.
 */
export function setUpFakeTenant(setUp: FakeTenantSetUp = {}): FakeTenant {
  let started: FakeTenant | undefined;
  const fake = (): FakeTenant => {
    if (started === undefined) throw new Error("the fake services have not started yet");
    return started;
  };
  beforeAll(async () => {
    started = await startFakeTenant();
  }, FAKE_START_MS);
  afterAll(async () => {
    await started?.stop();
  }, FAKE_START_MS);
  beforeEach(async () => {
    if (setUp.fixture === undefined) await fake().reset();
    else await fake().loadFixture(setUp.fixture());
    if (setUp.routeGraph === true) routeGraphTo(fake());
  }, FAKE_START_MS);
  afterEach(() => {
    vi.restoreAllMocks();
  });
  return {
    get apiBase() {
      return fake().apiBase;
    },
    get graphRoot() {
      return fake().graphRoot;
    },
    get accessToken() {
      return fake().accessToken;
    },
    reset: () => fake().reset(),
    loadFixture: (fixture) => fake().loadFixture(fixture),
    setFault: (fault) => fake().setFault(fault),
    setSettings: (settings) => fake().setSettings(settings),
    requestLog: (options) => fake().requestLog(options),
    clearLog: () => fake().clearLog(),
    item: (query) => fake().item(query),
    stop: () => fake().stop(),
  };
}
