import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  carriesAuthResponse,
  DesktopSession,
  SESSION_USER_KEY,
  type AuthResult,
  type DesktopSessionDeps,
} from "./session";
import { memoryStore } from "./storage";

type Handler = (args: Record<string, unknown>) => unknown;

/** A session over scripted host commands, with the calls and log lines recorded. */
function setup(commands: Record<string, Handler> = {}, stored: Record<string, string> = {}) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const lines: string[] = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  const storage = memoryStore(stored);
  const deps: DesktopSessionDeps = {
    invoke: (command, args = {}) => {
      calls.push({ command, args });
      const handler = commands[command];
      if (handler === undefined) return Promise.reject(new Error(`command ${command} not found`));
      return Promise.resolve().then(() => handler(args));
    },
    listen: (event, handler) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
    storage,
    log: (line) => lines.push(line),
    appVersion: () => Promise.resolve("2.0.79"),
    pageAddress: "brivanta://localhost/index.html",
    clientId: "desktop-client",
    authority: "https://login.example/common",
    scopes: ["User.Read", "Files.ReadWrite.All"],
  };
  const session = new DesktopSession(deps);
  const refreshes = () => calls.filter((c) => c.command === "auth_try_refresh");
  return { session, calls, lines, listeners, storage, refreshes };
}

const reply = (token: string, expires_in?: number): AuthResult =>
  expires_in === undefined
    ? { access_token: token, username: "ana@contoso.com" }
    : { access_token: token, expires_in, username: "ana@contoso.com" };

async function failure(promise: Promise<unknown>): Promise<string> {
  const outcome: unknown = await promise.then(
    () => "resolved",
    (e: unknown) => e,
  );
  if (!(outcome instanceof Error)) throw new Error(`expected a failure, got ${String(outcome)}`);
  return outcome.message;
}

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2025-06-01T12:00:00Z") });
});

afterEach(() => {
  vi.useRealTimers();
});

describe("acquireToken", () => {
  it("makes concurrent callers share one refresh and its token", async () => {
    let n = 0;
    const { session, refreshes } = setup({ auth_try_refresh: () => reply(`t${++n}`, 3600) });

    const tokens = await Promise.all([
      session.acquireToken(),
      session.acquireToken(),
      session.acquireToken(),
    ]);

    expect(tokens).toEqual(["t1", "t1", "t1"]);
    expect(refreshes()).toEqual([
      {
        command: "auth_try_refresh",
        args: {
          clientId: "desktop-client",
          authority: "https://login.example/common",
          scopes: ["User.Read", "Files.ReadWrite.All"],
        },
      },
    ]);
  });

  it("keeps a token until 30 s before its expiry, then refreshes", async () => {
    let n = 0;
    const { session, refreshes } = setup({ auth_try_refresh: () => reply(`t${++n}`, 120) });

    await expect(session.acquireToken()).resolves.toBe("t1");
    vi.advanceTimersByTime(89_999);
    await expect(session.acquireToken()).resolves.toBe("t1");
    vi.advanceTimersByTime(1);
    await expect(session.acquireToken()).resolves.toBe("t2");
    expect(refreshes()).toHaveLength(2);
  });

  it.each([
    ["0", 0],
    ["missing", undefined],
  ])("treats an expires_in of %s as a 30 s lifetime, used up at once", async (_case, expiresIn) => {
    let n = 0;
    const { session, refreshes } = setup({
      auth_try_refresh: () => reply(`t${++n}`, expiresIn),
    });

    await session.acquireToken();
    await expect(session.acquireToken()).resolves.toBe("t2");
    expect(refreshes()).toHaveLength(2);
  });

  it("retries temporary failures after 1 s and 3 s, then fails and stays signed in", async () => {
    const { session, refreshes } = setup({
      perform_login: () => reply("t-login", 0),
      auth_try_refresh: () => {
        throw new Error("rede indisponível");
      },
    });
    await session.login();

    const pending = failure(session.acquireToken());
    await vi.advanceTimersByTimeAsync(0);
    expect(refreshes()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(999);
    expect(refreshes()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(refreshes()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(2_999);
    expect(refreshes()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(refreshes()).toHaveLength(3);

    expect(await pending).toBe(
      "Falha temporária ao renovar sessão. Verifique sua conexão. (rede indisponível)",
    );
    expect(session.getSnapshot()).toMatchObject({
      account: { username: "ana@contoso.com" },
      isAuthenticating: false,
      lastError: null,
    });
  });

  it("counts an attempt that outlasts 60 s as a failure with the timeout text", async () => {
    const { session, refreshes } = setup({ auth_try_refresh: () => new Promise(() => undefined) });

    const pending = failure(session.acquireToken());
    await vi.advanceTimersByTimeAsync(60_000 + 1_000 + 60_000 + 3_000 + 60_000);

    expect(await pending).toBe(
      "Falha temporária ao renovar sessão. Verifique sua conexão. (Timeout (auth_try_refresh) after 60000ms)",
    );
    expect(refreshes()).toHaveLength(3);
  });

  it.each([
    "AADSTS70008: invalid_grant: the refresh token has expired",
    "Interaction_Required: MFA needed",
    "consent_required",
    "Sessão expirada. Faça login novamente.",
  ])("ends the session on the first attempt for %j", async (message) => {
    const { session, refreshes, storage } = setup({
      perform_login: () => reply("t-login", 0),
      auth_try_refresh: () => {
        throw new Error(message);
      },
    });
    await session.login();

    expect(await failure(session.acquireToken())).toBe("Sessão expirada.");
    expect(refreshes()).toHaveLength(1);
    expect(session.getSnapshot()).toMatchObject({
      account: null,
      lastError: "Sua sessão expirou. Entre novamente para continuar.",
    });
    // The stored user stays, so the next start shows the user until the refresh fails again.
    expect(storage.getItem(SESSION_USER_KEY)).toBe("ana@contoso.com");
  });
});

describe("start-up", () => {
  it("with a saved user name, signs in at once and refreshes in the background", async () => {
    let answer: (value: AuthResult) => void = () => undefined;
    const { session, lines, storage } = setup({
      auth_get_saved_username: () => "ana@contoso.com",
      auth_try_refresh: () =>
        new Promise<AuthResult>((resolve) => {
          answer = resolve;
        }),
    });

    session.connect();
    await vi.waitFor(() => {
      expect(session.getSnapshot().isReady).toBe(true);
    });
    expect(session.getSnapshot()).toMatchObject({
      account: { username: "ana@contoso.com" },
      isAuthenticating: true,
    });

    answer(reply("t1", 3600));
    await vi.waitFor(() => {
      expect(session.getSnapshot().isAuthenticating).toBe(false);
    });
    expect(storage.getItem(SESSION_USER_KEY)).toBe("ana@contoso.com");
    expect(lines).toContain(
      "Auth: runtime=desktop version=2.0.79 url=brivanta://localhost/index.html",
    );
  });

  it.each([
    ["a failing host and a stored session user", {}, { [SESSION_USER_KEY]: "bia@contoso.com" }],
    [
      "no saved name and a stored session user",
      { auth_get_saved_username: () => null },
      { [SESSION_USER_KEY]: "bia@contoso.com" },
    ],
  ])("with %s, takes the stored user", async (_case, commands: Record<string, Handler>, stored) => {
    const { session } = setup(commands, stored);
    session.connect();
    await vi.waitFor(() => {
      expect(session.getSnapshot().isReady).toBe(true);
    });
    expect(session.getSnapshot().account).toEqual({ username: "bia@contoso.com" });
  });

  it("without any name, is ready and signed out, and starts only once", async () => {
    const { session, calls, refreshes } = setup({ auth_get_saved_username: () => null });
    const detach = session.connect();
    detach();
    session.connect();
    await vi.waitFor(() => {
      expect(session.getSnapshot().isReady).toBe(true);
    });
    expect(session.getSnapshot().account).toBeNull();
    expect(refreshes()).toEqual([]);
    expect(calls.filter((c) => c.command === "auth_get_saved_username")).toHaveLength(1);
  });

  it("prepared before the page renders, runs the start-up once; connecting then only listens", async () => {
    const { session, calls, lines, listeners } = setup({
      auth_get_saved_username: () => "ana@contoso.com",
    });
    session.prepare();
    session.prepare();
    expect(listeners.has("brivanta://auth-progress")).toBe(false);
    await vi.waitFor(() => {
      expect(session.getSnapshot().isReady).toBe(true);
    });
    const detach = session.connect();
    listeners.get("brivanta://auth-progress")?.("browser_opened");
    detach();
    expect(session.getSnapshot().account).toEqual({ username: "ana@contoso.com" });
    expect(calls.filter((c) => c.command === "auth_get_saved_username")).toHaveLength(1);
    expect(lines).toContain("Auth(progress): browser_opened");
  });

  it("logs each sign-in progress stage while connected", () => {
    const { session, lines, listeners } = setup();
    const detach = session.connect();
    listeners.get("brivanta://auth-progress")?.("browser_opened");
    listeners.get("brivanta://auth-progress")?.({ stage: "code_received" });
    detach();
    expect(lines).toEqual(
      expect.arrayContaining(["Auth(progress): browser_opened", "Auth(progress): code_received"]),
    );
    expect(listeners.has("brivanta://auth-progress")).toBe(false);
  });
});

describe("takeUpSavedSession", () => {
  it("takes up the session another window signed in since the start, and clears the expiry notice", async () => {
    let saved: string | null = null;
    const { session, refreshes } = setup({
      auth_get_saved_username: () => saved,
      auth_try_refresh: () => reply("t1", 3600),
    });
    session.connect();
    await vi.waitFor(() => {
      expect(session.getSnapshot().isReady).toBe(true);
    });
    // Nothing saved yet: the window stays signed out and asks the host for no token.
    await session.takeUpSavedSession();
    expect(session.getSnapshot().account).toBeNull();
    expect(refreshes()).toEqual([]);

    saved = "ana@contoso.com";
    await session.takeUpSavedSession();
    expect(session.getSnapshot()).toMatchObject({
      account: { username: "ana@contoso.com" },
      lastError: null,
      isAuthenticating: false,
    });
    expect(refreshes()).toHaveLength(1);
    expect(await session.acquireToken()).toBe("t1");
  });

  it("after a session-ending refresh, takes up the host's new session, or ends again", async () => {
    const answers = [
      () => {
        throw new Error("invalid_grant: AADSTS70008");
      },
      () => reply("t2", 3600),
      () => {
        throw new Error("Sessão expirada. Faça login novamente.");
      },
    ];
    const { session } = setup({
      auth_get_saved_username: () => "ana@contoso.com",
      auth_try_refresh: () => (answers.shift() ?? answers[0])?.(),
    });
    session.connect();
    await vi.waitFor(() => {
      expect(session.getSnapshot().lastError).toBe(
        "Sua sessão expirou. Entre novamente para continuar.",
      );
    });
    expect(session.getSnapshot().account).toBeNull();

    await session.takeUpSavedSession();
    expect(session.getSnapshot()).toMatchObject({
      account: { username: "ana@contoso.com" },
      lastError: null,
    });

    session.logout().catch(() => undefined);
    await vi.waitFor(() => {
      expect(session.getSnapshot().account).toBeNull();
    });
    await session.takeUpSavedSession();
    expect(session.getSnapshot()).toMatchObject({
      account: null,
      lastError: "Sua sessão expirou. Entre novamente para continuar.",
    });
  });

  it("does nothing while signed in, before the start is done, or while a sign-in runs", async () => {
    let finishLogin: (value: AuthResult) => void = () => undefined;
    const { session, calls } = setup({
      auth_get_saved_username: () => null,
      perform_login: () =>
        new Promise<AuthResult>((resolve) => {
          finishLogin = resolve;
        }),
    });
    const asked = () => calls.filter((c) => c.command === "auth_get_saved_username").length;
    // Not started: the start-up asks the host itself.
    await session.takeUpSavedSession();
    expect(asked()).toBe(0);

    session.connect();
    await vi.waitFor(() => {
      expect(session.getSnapshot().isReady).toBe(true);
    });
    const login = session.login();
    await session.takeUpSavedSession();
    expect(asked()).toBe(1);

    finishLogin(reply("t1", 3600));
    await login;
    await session.takeUpSavedSession();
    expect(asked()).toBe(1);
  });
});

describe("login", () => {
  it("passes the settings and keeps the token, the user and the account", async () => {
    const { session, calls, lines, storage, refreshes } = setup({
      perform_login: () => reply("t-login", 3600),
    });

    await session.login(false, "ana@contoso.com");

    expect(calls.find((c) => c.command === "perform_login")?.args).toEqual({
      clientId: "desktop-client",
      authority: "https://login.example/common",
      scopes: ["User.Read", "Files.ReadWrite.All"],
      useSystemBrowser: false,
      loginHint: "ana@contoso.com",
    });
    await expect(session.acquireToken()).resolves.toBe("t-login");
    expect(refreshes()).toEqual([]);
    expect(storage.getItem(SESSION_USER_KEY)).toBe("ana@contoso.com");
    expect(session.getSnapshot()).toMatchObject({
      account: { username: "ana@contoso.com" },
      isAuthenticating: false,
      tentativaEmbutidaFalhou: false,
    });
    expect(lines).toContain("Auth: perform_login ok (expires_in=3600, username=ana@contoso.com)");
    expect(lines.join("\n")).not.toContain("t-login");
  });

  it.each([
    [false, "login_cancelado", null, true],
    [true, "login_cancelado", null, false],
    [false, "Falha ao abrir a janela de login", "Falha ao abrir a janela de login", true],
    [true, "AADSTS50011: redirect mismatch", "AADSTS50011: redirect mismatch", false],
  ])(
    "useSystemBrowser=%s failing with %j: lastError %j, in-app failure flag %s",
    async (useSystemBrowser, message, lastError, embeddedFailed) => {
      const { session, lines } = setup({
        perform_login: () => {
          throw new Error(message);
        },
      });

      const outcome = session.login(useSystemBrowser, "");
      if (lastError === null) await expect(outcome).resolves.toBeUndefined();
      else await expect(outcome).rejects.toThrow(message);

      expect(session.getSnapshot()).toMatchObject({
        lastError,
        tentativaEmbutidaFalhou: embeddedFailed,
        isAuthenticating: false,
        account: null,
      });
      expect(lines).toContain(`Auth: perform_login failed: ${message}`);
    },
  );

  it("gives up after 660 s with the timeout text", async () => {
    const { session } = setup({ perform_login: () => new Promise(() => undefined) });
    const pending = failure(session.login());
    await vi.advanceTimersByTimeAsync(660_000);
    expect(await pending).toBe("Timeout (perform_login) after 660000ms");
    expect(session.getSnapshot().lastError).toBe("Timeout (perform_login) after 660000ms");
  });

  it("a failed cancel is only logged", async () => {
    const { session, lines } = setup();
    await session.cancelLogin();
    expect(lines).toContain("Auth: cancelLogin falhou: command auth_cancel_login not found");
  });
});

describe("logout", () => {
  it("clears the host's session, the token and the stored user, even when the host fails", async () => {
    let n = 0;
    const { session, storage, refreshes } = setup({
      perform_login: () => reply("t-login", 3600),
      auth_try_refresh: () => reply(`t${++n}`, 3600),
    });
    await session.login();

    await session.logout();

    expect(session.getSnapshot().account).toBeNull();
    expect(storage.getItem(SESSION_USER_KEY)).toBeNull();
    await expect(session.acquireToken()).resolves.toBe("t1");
    expect(refreshes()).toHaveLength(1);
  });
});

describe("carriesAuthResponse", () => {
  it.each([
    ["#code=abc&state=xyz", "", true],
    ["", "?error=access_denied&state=xyz", true],
    ["#code=abc", "", false],
    ["#state=xyz", "", false],
    ["", "?folder=abc", false],
  ])("hash %j, search %j → %s", (hash, search, expected) => {
    expect(carriesAuthResponse(hash, search)).toBe(expected);
  });
});
