// The build's settings: what each mode compiles in, and what the environment
// of the build may change.
import { describe, expect, it } from "vitest";
import { buildSettings, FAKE_SERVICES, PREVIEW_FRAME_SOURCES } from "../build-settings";

describe("buildSettings", () => {
  it("points a release build at the real services over https", () => {
    const settings = buildSettings("production", {});
    expect(settings).toEqual({
      endpoints: "release",
      graphV1Root: "https://graph.microsoft.com/v1.0",
      graphBetaRoot: "https://graph.microsoft.com/beta",
      authority: "https://login.microsoftonline.com/common",
      makerServiceRoot: "https://api.brivanta.com.br",
      clientId: "00000000-0000-0000-0000-000000000000",
      desktopClientId: "00000000-0000-0000-0000-000000000000",
      scopes: ["User.Read", "Sites.ReadWrite.All", "Files.ReadWrite.All"],
      ssoDomains: ["brivanta.com.br"],
      officeLockdown: false,
      previewFrameSources: [...PREVIEW_FRAME_SOURCES],
      logoUrl: "https://www.brivanta.com.br/logo.png",
    });
  });

  it("points a test build at the fake services", () => {
    expect(buildSettings("test", {})).toMatchObject({
      endpoints: "test",
      graphV1Root: `${FAKE_SERVICES}/v1.0`,
      graphBetaRoot: `${FAKE_SERVICES}/beta`,
      authority: `${FAKE_SERVICES}/common`,
      makerServiceRoot: FAKE_SERVICES,
      logoUrl: `${FAKE_SERVICES}/logo.svg`,
      previewFrameSources: [FAKE_SERVICES],
    });
    expect(FAKE_SERVICES).toBe("http://localhost:17801");
  });

  it("takes the client ids, scopes, SSO domains and lockdown from the build's environment", () => {
    expect(
      buildSettings("production", {
        BRIVANTA_CLIENT_ID: " 11111111-2222-3333-4444-555555555555 ",
        BRIVANTA_SCOPES: "User.Read, ,Files.Read ",
        BRIVANTA_SSO_DOMAINS: "Contoso.com,fabrikam.com",
        BRIVANTA_OFFICE_LOCKDOWN: "1",
      }),
    ).toMatchObject({
      clientId: "11111111-2222-3333-4444-555555555555",
      desktopClientId: "11111111-2222-3333-4444-555555555555",
      scopes: ["User.Read", "Files.Read"],
      ssoDomains: ["contoso.com", "fabrikam.com"],
      officeLockdown: true,
    });
    expect(
      buildSettings("production", {
        BRIVANTA_DESKTOP_CLIENT_ID: "desk",
        BRIVANTA_OFFICE_LOCKDOWN: "no",
      }),
    ).toMatchObject({ desktopClientId: "desk", officeLockdown: false });
  });

  it.each([
    ["contoso.onmicrosoft.com", "https://login.microsoftonline.com/contoso.onmicrosoft.com"],
    [
      " 72f988bf-86f1-41af-91ab-2d7cd011db47 ",
      "https://login.microsoftonline.com/72f988bf-86f1-41af-91ab-2d7cd011db47",
    ],
    ["organizations", "https://login.microsoftonline.com/organizations"],
  ])("signs in to the tenant %j given by the build", (tenant, authority) => {
    expect(buildSettings("production", { BRIVANTA_TENANT: tenant }).authority).toBe(authority);
  });

  it.each(["evil.example/x", "a?b", "../common", "x y", "@host"])(
    "refuses a tenant %j that is not one path segment",
    (tenant) => {
      expect(() => buildSettings("production", { BRIVANTA_TENANT: tenant })).toThrow(
        "BRIVANTA_TENANT must be a tenant id or domain",
      );
    },
  );

  it("keeps the test build on the fake identity platform whatever the tenant", () => {
    expect(buildSettings("test", { BRIVANTA_TENANT: "contoso.com" }).authority).toBe(
      `${FAKE_SERVICES}/common`,
    );
  });

  it("never lets the environment move an endpoint", () => {
    const env = {
      BRIVANTA_GRAPH_V1_ROOT: "https://evil.example/v1.0",
      BRIVANTA_MAKER_SERVICE: "https://evil.example",
    };
    expect(JSON.stringify(buildSettings("production", env))).not.toContain("evil");
  });
});
