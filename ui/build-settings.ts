// The page's build-time settings. Release builds point at the real services;
// `vite build --mode test` (and Vitest, whose mode is "test") point at the fake
// services on their fixed loopback port. A few non-endpoint settings may be
// given through the environment of the build; nothing at run time changes them.
import type { BuildSettings } from "./src/config";

export const FAKE_SERVICES = "http://localhost:17801";

const IDENTITY_ROOT = "https://login.microsoftonline.com";

const RELEASE_ENDPOINTS = {
  graphV1Root: "https://graph.microsoft.com/v1.0",
  graphBetaRoot: "https://graph.microsoft.com/beta",
  makerServiceRoot: "https://api.brivanta.com.br",
} as const;

const TEST_ENDPOINTS = {
  graphV1Root: `${FAKE_SERVICES}/v1.0`,
  graphBetaRoot: `${FAKE_SERVICES}/beta`,
  makerServiceRoot: FAKE_SERVICES,
} as const;

/** Multi-tenant by default; a tenant id or one of its domains limits sign-in to it. */
const DEFAULT_TENANT = "common";
// One path segment of the authority: a GUID, a domain or one of the identity platform's names.
const TENANT_PATTERN = /^[A-Za-z0-9][A-Za-z0-9.-]*$/;

/**
 * Where a preview address from Graph may be shown in a frame: the hosts of the page's frame-src
 * list that the preview service uses (subdomains only where a pattern begins "*.").
 */
export const PREVIEW_FRAME_SOURCES = [
  "https://*.sharepoint.com",
  "https://*.microsoft.com",
  "https://*.office.com",
  "https://view.officeapps.live.com",
  "https://*.officeapps.live.com",
  "https://*.office365.com",
  "https://*.microsoftonline.com",
  "https://*.live.com",
  "https://*.windows.net",
  "https://*.cdn.office.net",
  "https://*.sharepointonline.com",
] as const;

const DEFAULT_CLIENT_ID = "00000000-0000-0000-0000-000000000000";
const DEFAULT_SCOPES = "User.Read,Sites.ReadWrite.All,Files.ReadWrite.All";
const DEFAULT_SSO_DOMAINS = "brivanta.com.br";
const DEFAULT_LOGO_URL = "https://www.brivanta.com.br/logo.png";

type BuildEnv = Readonly<Record<string, string | undefined>>;

function setting(env: BuildEnv, name: string, fallback: string): string {
  const value = env[name];
  return value === undefined || value.trim() === "" ? fallback : value.trim();
}

/** "a, b,,c" → ["a", "b", "c"]. */
export function splitList(value: string): string[] {
  return value
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "");
}

/** The tenant segment of the authority; anything that is not one path segment stops the build. */
export function tenantOf(env: BuildEnv): string {
  const tenant = setting(env, "BRIVANTA_TENANT", DEFAULT_TENANT);
  if (!TENANT_PATTERN.test(tenant)) {
    throw new Error(`BRIVANTA_TENANT must be a tenant id or domain, not ${JSON.stringify(tenant)}`);
  }
  return tenant;
}

export function buildSettings(mode: string, env: BuildEnv): BuildSettings {
  const test = mode === "test";
  const endpoints = test ? TEST_ENDPOINTS : RELEASE_ENDPOINTS;
  // The fake identity platform answers any tenant segment; tests keep "common".
  const authority = test
    ? `${FAKE_SERVICES}/${DEFAULT_TENANT}`
    : `${IDENTITY_ROOT}/${tenantOf(env)}`;
  const clientId = setting(env, "BRIVANTA_CLIENT_ID", DEFAULT_CLIENT_ID);
  const lockdown = setting(env, "BRIVANTA_OFFICE_LOCKDOWN", "false").toLowerCase();
  return {
    endpoints: test ? "test" : "release",
    ...endpoints,
    authority,
    clientId,
    desktopClientId: setting(env, "BRIVANTA_DESKTOP_CLIENT_ID", clientId),
    scopes: splitList(setting(env, "BRIVANTA_SCOPES", DEFAULT_SCOPES)),
    ssoDomains: splitList(setting(env, "BRIVANTA_SSO_DOMAINS", DEFAULT_SSO_DOMAINS)).map((d) =>
      d.toLowerCase(),
    ),
    officeLockdown: lockdown === "true" || lockdown === "1",
    // The fake services serve their preview pages from their own origin.
    previewFrameSources: test ? [FAKE_SERVICES] : [...PREVIEW_FRAME_SOURCES],
    // A test build never reaches outside the machine, not even for a picture.
    logoUrl: test
      ? `${FAKE_SERVICES}/logo.svg`
      : setting(env, "BRIVANTA_LOGO_URL", DEFAULT_LOGO_URL),
  };
}
