import { describe, expect, it, vi } from "vitest";
import { jsonReply, scriptedFetch } from "../test/fetchStub";
import {
  callApi,
  ForeignAddressError,
  serviceAddress,
  type CallApiDeps,
  type HostFetch,
} from "./api";

const BASE = "https://api.brivanta.test/";

describe("serviceAddress", () => {
  it.each([
    ["/api/get-user-data-app", "https://api.brivanta.test/api/get-user-data-app"],
    ["api/get-user-data-app", "https://api.brivanta.test/api/get-user-data-app"],
    ["https://api.brivanta.test/api/x?y=1", "https://api.brivanta.test/api/x?y=1"],
  ])("%s → %s", (path, address) => {
    expect(serviceAddress(BASE, path)).toBe(address);
  });

  it.each([
    "https://evil.example/api/get-user-data-app",
    "http://api.brivanta.test/api/x",
    "https://api.brivanta.test.evil.example/api",
    "https://api.brivanta.test:8443/api",
    "httpfoo",
  ])("refuses %s, which would carry the token elsewhere", (path) => {
    expect(() => serviceAddress(BASE, path)).toThrow(ForeignAddressError);
  });
});

function hostSetup(reply: { status: number; body: string }) {
  const hostFetch = vi.fn<HostFetch>(() =>
    Promise.resolve({
      status: reply.status,
      ok: reply.status >= 200 && reply.status < 300,
      headers: new Headers({ "content-type": "application/json" }),
      text: () => reply.body,
    }),
  );
  const acquireToken = vi.fn(() => Promise.resolve("tok"));
  const deps: CallApiDeps = {
    baseUrl: BASE,
    acquireToken,
    hostFetch,
    fetch: () => Promise.reject(new Error("the page's fetch is not used inside the host")),
    console: { debug: vi.fn(), error: vi.fn() },
  };
  return { deps, hostFetch, acquireToken };
}

describe("callApi inside the desktop host", () => {
  it.each([
    [{ a: 1 }, '{"a":1}', "application/json"],
    ['{"a":1}', '{"a":1}', "application/json"],
    ["plain words", "plain words", "text/plain; charset=utf-8"],
  ])("sends the body %j as %s with type %s through the host", async (body, sent, type) => {
    const { deps, hostFetch } = hostSetup({ status: 200, body: '{"success":true}' });

    await callApi(deps, "/api/save-user-data-app", {
      method: "post",
      body,
      headers: { Authorization: "Bearer forged", "Content-Type": "text/xml" },
    });

    const [url, init] = hostFetch.mock.calls[0] ?? [];
    expect(url).toBe("https://api.brivanta.test/api/save-user-data-app");
    expect(init?.method).toBe("POST");
    expect(init?.body).toBe(sent);
    expect(init?.headers.Authorization).toBe("Bearer tok");
    expect(
      Object.keys(init?.headers ?? {}).filter((k) => k.toLowerCase() === "authorization"),
    ).toHaveLength(1);
    const types = Object.entries(init?.headers ?? {}).filter(
      ([k]) => k.toLowerCase() === "content-type",
    );
    expect(types).toEqual([
      [expect.any(String), type === "text/plain; charset=utf-8" ? "text/xml" : type],
    ]);
  });

  it("hands back the reply read as JSON, with OK or Error as status text", async () => {
    const ok = hostSetup({ status: 200, body: '{ "favorite_sites": [] }' });
    const reply = await callApi(ok.deps, "/api/get-user-data-app");
    expect(reply).toMatchObject({ ok: true, status: 200, statusText: "OK" });
    await expect(reply.json()).resolves.toEqual({ favorite_sites: [] });
    await expect(reply.text()).resolves.toBe('{"favorite_sites":[]}');

    const failed = hostSetup({ status: 401, body: "<html>no</html>" });
    const refused = await callApi(failed.deps, "/api/get-user-data-app");
    expect(refused).toMatchObject({ ok: false, status: 401, statusText: "Error" });
    await expect(refused.json()).rejects.toThrow(SyntaxError);
    await expect(refused.text()).resolves.toBe("<html>no</html>");
  });

  it("refuses a foreign address before asking for a token", async () => {
    const { deps, hostFetch, acquireToken } = hostSetup({ status: 200, body: "{}" });
    await expect(callApi(deps, "https://evil.example/steal")).rejects.toThrow(ForeignAddressError);
    expect(acquireToken).not.toHaveBeenCalled();
    expect(hostFetch).not.toHaveBeenCalled();
  });

  it("passes a transport failure on", async () => {
    const { deps } = hostSetup({ status: 200, body: "{}" });
    deps.hostFetch = () => Promise.reject(new Error("host not in scope"));
    await expect(callApi(deps, "/api/x")).rejects.toThrow("host not in scope");
  });
});

describe("callApi outside the host", () => {
  it("uses the page's fetch with the token and an object body as JSON", async () => {
    const stub = scriptedFetch([
      {
        method: "POST",
        url: `${BASE}api/save-user-data-app`,
        reply: () => jsonReply(200, { success: true }),
      },
    ]);
    const reply = await callApi(
      {
        baseUrl: BASE,
        acquireToken: () => Promise.resolve("tok"),
        hostFetch: null,
        fetch: stub.fetch,
      },
      "api/save-user-data-app",
      { method: "POST", body: { favorite_items: [] } },
    );
    expect(reply.ok).toBe(true);
    expect(stub.requests[0]).toMatchObject({
      headers: { authorization: "Bearer tok", "content-type": "application/json" },
      body: '{"favorite_items":[]}',
    });
  });
});
