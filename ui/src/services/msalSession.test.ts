import type { AccountInfo, AuthenticationResult } from "@azure/msal-browser";
import { describe, expect, it, vi } from "vitest";
import { MsalSession, type MsalClient } from "./msalSession";

const ana = { username: "ana@contoso.com", name: "Ana Souza", homeAccountId: "h1" } as AccountInfo;
const bia = { username: "bia@contoso.com", name: "Bia", homeAccountId: "h2" } as AccountInfo;

function result(account: AccountInfo, accessToken = "tok"): AuthenticationResult {
  return { account, accessToken } as AuthenticationResult;
}

const spies = { initialize: vi.fn(), logoutPopup: vi.fn() };

function fakeClient(overrides: Partial<MsalClient> = {}) {
  let active: AccountInfo | null = null;
  spies.initialize = vi.fn(() => Promise.resolve());
  spies.logoutPopup = vi.fn(() => Promise.resolve());
  const client: MsalClient = {
    initialize: spies.initialize,
    handleRedirectPromise: () => Promise.resolve(null),
    getActiveAccount: () => active,
    setActiveAccount: (account) => {
      active = account;
    },
    getAllAccounts: () => [],
    loginPopup: () => Promise.resolve(result(ana)),
    acquireTokenSilent: () => Promise.resolve(result(ana, "silent")),
    acquireTokenPopup: () => Promise.resolve(result(ana, "popup")),
    logoutPopup: spies.logoutPopup,
    ...overrides,
  };
  return client;
}

function session(client: MsalClient) {
  const log = vi.fn();
  const engine = new MsalSession({ createClient: () => client, scopes: ["User.Read"], log });
  return { engine, log };
}

async function started(engine: MsalSession) {
  engine.connect();
  await vi.waitFor(() => {
    expect(engine.getSnapshot().isReady).toBe(true);
  });
}

describe("MsalSession", () => {
  it.each([
    ["the redirect's account", { handleRedirectPromise: () => Promise.resolve(result(bia)) }, bia],
    ["the first cached account", { getAllAccounts: () => [bia, ana] }, bia],
    ["nobody", {}, null],
  ])(
    "starts with %s as the active account",
    async (_case, overrides: Partial<MsalClient>, account) => {
      const client = fakeClient(overrides);
      const { engine } = session(client);
      await started(engine);
      expect(engine.getSnapshot().account).toBe(account);
      expect(client.getActiveAccount()).toBe(account);
    },
  );

  it("reports a failed redirect and is ready all the same", async () => {
    const { engine, log } = session(
      fakeClient({ handleRedirectPromise: () => Promise.reject(new Error("state mismatch")) }),
    );
    await started(engine);
    expect(engine.getSnapshot()).toMatchObject({ lastError: "state mismatch", account: null });
    expect(log).toHaveBeenCalledWith(
      "Falha ao processar redirecionamento de login MSAL",
      expect.any(Error),
    );
  });

  it("signs in with a pop-up and hands out silent tokens, then pop-up ones", async () => {
    const popup = vi.fn(() => Promise.resolve(result(ana)));
    const client = fakeClient({ loginPopup: popup });
    const { engine, log } = session(client);
    await started(engine);

    await expect(engine.acquireToken()).rejects.toThrow(
      "Nenhuma conta ativa. Faça login para continuar.",
    );
    await engine.login(true, "ana@contoso.com");
    expect(popup).toHaveBeenCalledWith({ scopes: ["User.Read"], loginHint: "ana@contoso.com" });
    expect(engine.getSnapshot()).toMatchObject({ account: ana, isAuthenticating: false });
    await expect(engine.acquireToken()).resolves.toBe("silent");

    client.acquireTokenSilent = () => Promise.reject(new Error("interaction_required"));
    await expect(engine.acquireToken()).resolves.toBe("popup");
    expect(log).toHaveBeenCalledWith(
      "Tentativa silenciosa de obter token falhou, tentando login interativo.",
      expect.any(Error),
    );

    client.acquireTokenPopup = () => Promise.reject(new Error("popup_window_error"));
    await expect(engine.acquireToken()).rejects.toThrow("popup_window_error");
    expect(log).toHaveBeenCalledWith("Login interativo falhou", expect.any(Error));
  });

  it("signs out the active account through a pop-up", async () => {
    const client = fakeClient({ getAllAccounts: () => [ana] });
    const { engine } = session(client);
    await started(engine);
    await engine.logout();
    expect(spies.logoutPopup).toHaveBeenCalledWith({ account: ana });
    expect(engine.getSnapshot().account).toBeNull();
    expect(spies.initialize).toHaveBeenCalledTimes(1);
  });
});
