// The page's build-time configuration, compiled in by the build (see
// build-settings.ts). It is never read from local storage, the address or
// anything else the page meets at run time.

export interface BuildSettings {
  /** Which services the build talks to: the real ones or the fake ones of the tests. */
  readonly endpoints: "release" | "test";
  /** Microsoft Graph v1.0 service root, without a trailing "/". */
  readonly graphV1Root: string;
  readonly graphBetaRoot: string;
  /** The identity platform's authority (tenant segment "common"). */
  readonly authority: string;
  /** Client id of the browser-mode sign-in library. */
  readonly clientId: string;
  /** Client id handed to the host's sign-in commands. */
  readonly desktopClientId: string;
  readonly scopes: readonly string[];
  /** The maker's web service, without a trailing "/". */
  readonly makerServiceRoot: string;
  /** Lower-cased mail domains for which the sign-in screen offers SSO. */
  readonly ssoDomains: readonly string[];
  /** The deployment switch OFFICE_LOCKDOWN. */
  readonly officeLockdown: boolean;
  /**
   * Origins ("http://localhost:17801") and https host patterns ("https://*.sharepoint.com") where
   * a preview address from Graph may be put into a frame.
   */
  readonly previewFrameSources: readonly string[];
  /** The logo picture of the splash and sign-in screens, on the maker's web site. */
  readonly logoUrl: string;
}

declare global {
  const __BRIVANTA_CONFIG__: BuildSettings;
}

export const config: BuildSettings = Object.freeze({
  ...__BRIVANTA_CONFIG__,
  scopes: Object.freeze([...__BRIVANTA_CONFIG__.scopes]),
  ssoDomains: Object.freeze([...__BRIVANTA_CONFIG__.ssoDomains]),
  previewFrameSources: Object.freeze([...__BRIVANTA_CONFIG__.previewFrameSources]),
});
