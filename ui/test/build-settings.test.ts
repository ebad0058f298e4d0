// The build's settings: what each mode compiles in, and what the environment
// of the build may change.
import { describe, expect, it } from "vitest";
import { buildSettings, FAKE_SERVICES } from "../build-settings";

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
    });
    expect(FAKE_SERVICES).toBe("http://localhost:47801");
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

  it("never lets the environment move an endpoint", () => {
    const env = {
      BRIVANTA_GRAPH_V1_ROOT: "https://evil.example/v1.0",
      BRIVANTA_MAKER_SERVICE: "https://evil.example",
    };
    expect(JSON.stringify(buildSettings("production", env))).not.toContain("evil");
  });
});
