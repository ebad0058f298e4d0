// BrivantaAuthProvider, the outermost provider, and useAuth: who is signed in,
// sign-in and sign-out, and a valid Graph access token for every caller.
import { createContext, use, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import type { ReactNode } from "react";
import { config } from "../config";
import { app, commandCaller, isInsideHost, listen } from "../host";
import { DesktopSession, type SessionAccount, type SessionEngine } from "../lib/session";
import { debugLog } from "./log";
import { MsalSession } from "./msalSession";

export interface AuthValue {
  readonly account: SessionAccount | null;
  readonly isAuthenticated: boolean;
  readonly isReady: boolean;
  readonly lastError: string | null;
  readonly isAuthenticating: boolean;
  readonly tentativaEmbutidaFalhou: boolean;
  login: (useSystemBrowser?: boolean, loginHint?: string) => Promise<void>;
  cancelLogin: () => Promise<void>;
  logout: () => Promise<void>;
  acquireToken: () => Promise<string>;
  /** The host's saved session taken up by a window that holds none (see `SessionEngine`). */
  takeUpSavedSession: () => Promise<void>;
}

const AuthContext = createContext<AuthValue | null>(null);

/** The session of this page: the host's sign-in inside the desktop app, MSAL.js outside it. */
export function createSessionEngine(): SessionEngine {
  if (isInsideHost()) {
    return new DesktopSession({
      invoke: commandCaller,
      listen: (event, handler) =>
        listen(event, (e) => {
          handler(e.payload);
        }),
      storage: window.localStorage,
      log: debugLog,
      appVersion: async () => (await app.info()).version,
      pageAddress: window.location.href,
      clientId: config.desktopClientId,
      authority: config.authority,
      scopes: config.scopes,
    });
  }
  return new MsalSession({
    // The library is a third of the page's code and only this mode uses it: the desktop page
    // never loads it.
    createClient: async () => {
      const { PublicClientApplication, BrowserCacheLocation } = await import("@azure/msal-browser");
      return new PublicClientApplication({
        auth: {
          clientId: config.clientId,
          authority: config.authority,
          redirectUri: window.location.origin,
        },
        cache: { cacheLocation: BrowserCacheLocation.SessionStorage },
      });
    },
    scopes: config.scopes,
    log: (message, error) => {
      console.error(message, error);
    },
  });
}

export function BrivantaAuthProvider({
  children,
  engine,
}: {
  children: ReactNode;
  /** Replaces the session engine this page would pick (tests). */
  engine?: SessionEngine;
}) {
  const [session] = useState(() => engine ?? createSessionEngine());
  useEffect(() => session.connect(), [session]);
  const snapshot = useSyncExternalStore(session.subscribe, session.getSnapshot);
  const actions = useMemo(
    () => ({
      login: (useSystemBrowser?: boolean, loginHint?: string) =>
        session.login(useSystemBrowser, loginHint),
      cancelLogin: () => session.cancelLogin(),
      logout: () => session.logout(),
      acquireToken: () => session.acquireToken(),
      takeUpSavedSession: () => session.takeUpSavedSession(),
    }),
    [session],
  );
  const value = useMemo<AuthValue>(
    () => ({ ...snapshot, isAuthenticated: snapshot.account !== null, ...actions }),
    [snapshot, actions],
  );
  return <AuthContext value={value}>{children}</AuthContext>;
}

export function useAuth(): AuthValue {
  const value = use(AuthContext);
  if (value === null) throw new Error("useAuth deve ser usado dentro de BrivantaAuthProvider");
  return value;
}
