import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { config } from "../config";
import { installFakeHost } from "../host/fake";
import { TestSession } from "../test/session";
import { BrivantaAuthProvider } from "./auth";
import { FavoritesProvider, useFavorites } from "./favorites";

function wrap(session: TestSession) {
  return ({ children }: { children: ReactNode }) => (
    <BrivantaAuthProvider engine={session}>
      <FavoritesProvider>{children}</FavoritesProvider>
    </BrivantaAuthProvider>
  );
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("FavoritesProvider inside the desktop host", () => {
  it("loads through the host's HTTP client with the bearer token, and saves changes", async () => {
    const fake = installFakeHost();
    fake.httpHandler = (request) =>
      request.url.endsWith("/api/get-user-data-app")
        ? {
            status: 200,
            headers: { "content-type": "application/json" },
            body: JSON.stringify({
              favorite_sites: [{ id: "s1", name: "Financeiro", webUrl: "https://c/f" }],
            }),
          }
        : { status: 200, body: '{"success":true}' };
    const session = new TestSession(false);
    const { result } = renderHook(() => useFavorites(), { wrapper: wrap(session) });

    expect(fake.callsOf("http.fetch")).toEqual([]);
    act(() => {
      session.signIn();
    });
    await waitFor(() => {
      expect(result.current.favoriteSites).toEqual([
        { id: "s1", name: "Financeiro", webUrl: "https://c/f" },
      ]);
    });
    expect(fake.callsOf("http.fetch")[0]?.args).toMatchObject({
      url: `${config.makerServiceRoot}/api/get-user-data-app`,
      method: "GET",
      headers: { authorization: "Bearer token-1" },
    });

    act(() => {
      result.current.reorderFavoriteItems([]);
    });
    await waitFor(() => {
      expect(fake.callsOf("http.fetch")).toHaveLength(2);
    });
    expect(fake.callsOf("http.fetch")[1]?.args).toMatchObject({
      url: `${config.makerServiceRoot}/api/save-user-data-app`,
      method: "POST",
      headers: { "content-type": "application/json" },
    });
  });
});
