import { act, render, renderHook, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { config } from "../config";
import type { AuthResult } from "../host";
import { installFakeHost } from "../host/fake";
import { BrivantaAuthProvider, useAuth } from "./auth";
import { FavoritesProvider, useFavorites } from "./favorites";
import { NotificationProvider, useNotifications } from "./notifications";

function Status() {
  const { isReady, isAuthenticated, isAuthenticating, account } = useAuth();
  return (
    <p role="status">
      {JSON.stringify({
        isReady,
        isAuthenticated,
        isAuthenticating,
        user: account?.username ?? null,
      })}
    </p>
  );
}

describe("BrivantaAuthProvider inside the desktop host", () => {
  it("signs the saved user in through the host, logging the start and the progress stages", async () => {
    const fake = installFakeHost({ version: "2.0.79" });
    let answer: (reply: AuthResult) => void = () => undefined;
    fake
      .handle("debug_log", () => "/log")
      .handle("auth_get_saved_username", () => "ana@contoso.com")
      .handle(
        "auth_try_refresh",
        () =>
          new Promise((resolve) => {
            answer = resolve;
          }),
      );

    render(
      <BrivantaAuthProvider>
        <Status />
      </BrivantaAuthProvider>,
    );

    await waitFor(() => {
      expect(screen.getByRole("status")).toHaveTextContent(
        '{"isReady":true,"isAuthenticated":true,"isAuthenticating":true,"user":"ana@contoso.com"}',
      );
    });
    expect(fake.callsOf("auth_try_refresh")[0]?.args).toEqual({
      clientId: config.desktopClientId,
      authority: config.authority,
      scopes: [...config.scopes],
    });
    fake.emit("brivanta://auth-progress", "token_refreshed");
    act(() => {
      answer({ access_token: "t1", expires_in: 3600, username: "ana@contoso.com" });
    });
    await waitFor(() => {
      expect(screen.getByRole("status")).toHaveTextContent('"isAuthenticating":false');
    });

    const lines = fake.callsOf("debug_log").map((c) => c.args.message);
    expect(lines).toContain("Auth(progress): token_refreshed");
    expect(lines).toContainEqual(
      expect.stringMatching(/^Auth: runtime=desktop version=2\.0\.79 url=/),
    );
    expect(window.localStorage.getItem("brivanta.auth.sessionUser")).toBe("ana@contoso.com");
    expect(JSON.stringify(window.localStorage)).not.toContain("t1");
  });

  it("hands out the token and one refresh to concurrent callers", async () => {
    const fake = installFakeHost();
    fake
      .handle("auth_get_saved_username", () => null)
      .handle("auth_try_refresh", () => ({
        access_token: "t-1",
        expires_in: 3600,
        username: "ana",
      }));
    const wrapper = ({ children }: { children: ReactNode }) => (
      <BrivantaAuthProvider>{children}</BrivantaAuthProvider>
    );
    const { result } = renderHook(() => useAuth(), { wrapper });

    let tokens: string[] = [];
    await act(async () => {
      tokens = await Promise.all([result.current.acquireToken(), result.current.acquireToken()]);
    });

    expect(tokens).toEqual(["t-1", "t-1"]);
    expect(fake.callsOf("auth_try_refresh")).toHaveLength(1);
    expect(result.current.account).toEqual({ username: "ana" });
  });
});

describe("the hooks outside their providers", () => {
  it.each<[string, () => unknown, string]>([
    ["useAuth", () => useAuth(), "useAuth deve ser usado dentro de BrivantaAuthProvider"],
    ["useFavorites", () => useFavorites(), "useFavorites must be used within a FavoritesProvider"],
    [
      "useNotifications",
      () => useNotifications(),
      "useNotifications must be used within a NotificationProvider",
    ],
  ])("%s fails with its own text", (_name, hook, message) => {
    expect(() => renderHook(hook)).toThrow(message);
  });

  it("FavoritesProvider needs the session above it", () => {
    expect(() => render(<FavoritesProvider>x</FavoritesProvider>)).toThrow(
      "useAuth deve ser usado dentro de BrivantaAuthProvider",
    );
    expect(() => render(<NotificationProvider>x</NotificationProvider>)).not.toThrow();
  });
});
