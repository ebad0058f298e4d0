// The session inside the desktop host: the host's sign-in commands do the
// token work and keep the refresh token; the page holds only the current
// access token and its expiry, in memory, and refreshes it one call at a time.
import type { InvokeCommand } from "../host/commands";
import { isCancelledSignIn } from "./errors";
import { errorText } from "./text";
import { asRecord, finiteNumber, nonBlank } from "./json";
import { Observable } from "./observable";
import { readKey, removeKey, writeKey, type KeyValueStore } from "./storage";
import { sleep as realSleep, withTimeout } from "./timing";

export const SESSION_USER_KEY = "brivanta.auth.sessionUser";
export const AUTH_PROGRESS_EVENT = "brivanta://auth-progress";

export const LOGIN_TIME_LIMIT_MS = 660_000;
export const REFRESH_TIME_LIMIT_MS = 60_000;
export const REFRESH_ATTEMPTS = 3;
/** Waits after the first and the second failed attempt. */
export const REFRESH_WAITS_MS = [1_000, 3_000] as const;
export const EXPIRY_MARGIN_MS = 30_000;
export const SHORTEST_LIFETIME_S = 30;

export const SESSION_ENDING_MARKERS = [
  "invalid_grant",
  "interaction_required",
  "consent_required",
  "sessão expirada",
] as const;

export const SESSION_EXPIRED_NOTICE = "Sua sessão expirou. Entre novamente para continuar.";
export const SESSION_EXPIRED_ERROR = "Sessão expirada.";

export interface SessionAccount {
  readonly username: string;
  readonly name?: string;
}

export interface SessionSnapshot {
  readonly account: SessionAccount | null;
  readonly isReady: boolean;
  readonly lastError: string | null;
  readonly isAuthenticating: boolean;
  /** The last in-app (not system browser) sign-in attempt failed or was cancelled. */
  readonly tentativaEmbutidaFalhou: boolean;
}

/** What `BrivantaAuthProvider` runs: the desktop session here, the browser one elsewhere. */
export interface SessionEngine {
  subscribe: (listener: () => void) => () => void;
  getSnapshot: () => SessionSnapshot;
  /** Runs the start-up step (the saved account), the first time only. */
  prepare(): void;
  /** Starts listening and runs `prepare`; returns the detach. */
  connect(): () => void;
  /**
   * Takes up the session the host holds when this window has none (another window of the
   * program signed in since this one started); nothing while signed in, starting or signing in.
   */
  takeUpSavedSession(): Promise<void>;
  login: (useSystemBrowser?: boolean, loginHint?: string) => Promise<void>;
  cancelLogin: () => Promise<void>;
  logout: () => Promise<void>;
  acquireToken: () => Promise<string>;
}

export const INITIAL_SESSION: SessionSnapshot = {
  account: null,
  isReady: false,
  lastError: null,
  isAuthenticating: false,
  tentativaEmbutidaFalhou: false,
};

export interface AuthResult {
  readonly access_token: string;
  readonly expires_in?: number;
  readonly username: string;
}

export function parseAuthResult(value: unknown): AuthResult {
  const reply = asRecord(value);
  const token = nonBlank(reply.access_token);
  const username = typeof reply.username === "string" ? reply.username : undefined;
  if (token === undefined || username === undefined) {
    throw new Error("Resposta de sessão inválida do aplicativo.");
  }
  const expiresIn = finiteNumber(reply.expires_in);
  return expiresIn === undefined
    ? { access_token: token, username }
    : { access_token: token, expires_in: expiresIn, username };
}

/** The reply's arrival time plus its lifetime, never shorter than 30 s. */
export function expiryOf(receivedAt: number, expiresIn: number | undefined): number {
  return receivedAt + Math.max(SHORTEST_LIFETIME_S, expiresIn ?? 0) * 1000;
}

export function isUsable(expiresAt: number, now: number): boolean {
  return now < expiresAt - EXPIRY_MARGIN_MS;
}

export function endsSession(message: string): boolean {
  const lower = message.toLowerCase();
  return SESSION_ENDING_MARKERS.some((marker) => lower.includes(marker));
}

/** The stage name carried by a progress event, whatever form the payload took. */
export function progressStage(payload: unknown): string {
  if (typeof payload === "string") return payload;
  const stage = asRecord(payload).stage;
  return typeof stage === "string" ? stage : JSON.stringify(payload);
}

export interface DesktopSessionDeps {
  /** The host's `invoke`; this session checks every reply's shape itself. */
  invoke: InvokeCommand;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  storage: KeyValueStore;
  /** Writes a line to the program's log; must never throw. */
  log(message: string): void;
  appVersion(): Promise<string>;
  pageAddress: string;
  clientId: string;
  authority: string;
  scopes: readonly string[];
  now?: () => number;
  sleep?: (ms: number) => Promise<void>;
}

export class DesktopSession extends Observable<SessionSnapshot> implements SessionEngine {
  private token: string | null = null;
  private expiresAt = 0;
  private pendingRefresh: Promise<string> | null = null;
  private running = 0;
  private started = false;
  private readonly now: () => number;
  private readonly sleep: (ms: number) => Promise<void>;

  constructor(private readonly deps: DesktopSessionDeps) {
    super(INITIAL_SESSION);
    this.now = deps.now ?? Date.now;
    this.sleep = deps.sleep ?? realSleep;
  }

  connect(): () => void {
    const unlisten = this.deps.listen(AUTH_PROGRESS_EVENT, (payload) => {
      this.deps.log(`Auth(progress): ${progressStage(payload)}`);
    });
    this.prepare();
    return unlisten;
  }

  prepare(): void {
    if (this.started) return;
    this.started = true;
    void this.start();
  }

  private async start(): Promise<void> {
    try {
      void this.logRuntime();
      let name: string | undefined;
      try {
        name = nonBlank(await this.deps.invoke("auth_get_saved_username"));
      } catch {
        name = undefined;
      }
      name ??= nonBlank(readKey(this.deps.storage, SESSION_USER_KEY));
      if (name !== undefined) {
        this.update({ account: { username: name } });
        // The refresh applies the session-ending rule itself; nothing to add here.
        this.refresh().catch(() => undefined);
      }
    } finally {
      this.update({ isReady: true });
    }
  }

  readonly takeUpSavedSession = async (): Promise<void> => {
    if (!this.idleSignedOut()) return;
    let name: string | undefined;
    try {
      name = nonBlank(await this.deps.invoke("auth_get_saved_username"));
    } catch {
      return;
    }
    // A sign-in may have begun, or ended, while the host answered.
    if (name === undefined || !this.idleSignedOut()) return;
    this.update({ account: { username: name }, lastError: null });
    // The refresh applies the session-ending rule itself.
    await this.refresh().catch(() => undefined);
  };

  private idleSignedOut(): boolean {
    const { isReady, account } = this.getSnapshot();
    return isReady && account === null && this.running === 0;
  }

  private async logRuntime(): Promise<void> {
    let version: string;
    try {
      version = ` version=${await this.deps.appVersion()}`;
    } catch {
      // The line goes out without the version.
      version = "";
    }
    this.deps.log(`Auth: runtime=desktop${version} url=${this.deps.pageAddress}`);
  }

  readonly acquireToken = (): Promise<string> => {
    if (this.token !== null && isUsable(this.expiresAt, this.now())) {
      return Promise.resolve(this.token);
    }
    return this.refresh();
  };

  /** One refresh per window: callers that arrive while one runs share its result. */
  private refresh(): Promise<string> {
    if (this.pendingRefresh !== null) return this.pendingRefresh;
    this.beginWork();
    const run = this.runRefresh().finally(() => {
      this.pendingRefresh = null;
      this.endWork();
    });
    this.pendingRefresh = run;
    return run;
  }

  private async runRefresh(): Promise<string> {
    const { clientId, authority, scopes } = this.deps;
    let lastMessage = "";
    for (let attempt = 1; attempt <= REFRESH_ATTEMPTS; attempt += 1) {
      try {
        const reply = parseAuthResult(
          await withTimeout(
            this.deps.invoke("auth_try_refresh", { clientId, authority, scopes: [...scopes] }),
            "auth_try_refresh",
            REFRESH_TIME_LIMIT_MS,
          ),
        );
        this.accept(reply);
        return reply.access_token;
      } catch (error) {
        lastMessage = errorText(error);
        if (endsSession(lastMessage)) {
          this.forgetToken();
          this.update({ account: null, lastError: SESSION_EXPIRED_NOTICE });
          throw new Error(SESSION_EXPIRED_ERROR, { cause: error });
        }
        const wait = REFRESH_WAITS_MS[attempt - 1];
        if (attempt < REFRESH_ATTEMPTS && wait !== undefined) await this.sleep(wait);
      }
    }
    throw new Error(`Falha temporária ao renovar sessão. Verifique sua conexão. (${lastMessage})`);
  }

  readonly login = async (useSystemBrowser = false, loginHint = ""): Promise<void> => {
    const { clientId, authority, scopes } = this.deps;
    this.deps.log(`Auth: login solicitado (useSystemBrowser=${String(useSystemBrowser)})`);
    this.update({ lastError: null });
    this.beginWork();
    try {
      this.deps.log("Auth: perform_login iniciado no aplicativo");
      const reply = parseAuthResult(
        await withTimeout(
          this.deps.invoke("perform_login", {
            clientId,
            authority,
            scopes: [...scopes],
            useSystemBrowser,
            loginHint,
          }),
          "perform_login",
          LOGIN_TIME_LIMIT_MS,
        ),
      );
      this.deps.log(
        `Auth: perform_login ok (expires_in=${String(reply.expires_in)}, username=${reply.username})`,
      );
      this.accept(reply);
      this.update({ tentativaEmbutidaFalhou: false });
    } catch (error) {
      const message = errorText(error);
      this.deps.log(`Auth: perform_login failed: ${message}`);
      this.deps.log(`Auth: falha no login: ${message}`);
      if (!useSystemBrowser) this.update({ tentativaEmbutidaFalhou: true });
      if (isCancelledSignIn(message)) {
        this.update({ lastError: null });
        return;
      }
      this.update({ lastError: message });
      throw error instanceof Error ? error : new Error(message);
    } finally {
      this.endWork();
    }
  };

  readonly cancelLogin = async (): Promise<void> => {
    try {
      await this.deps.invoke("auth_cancel_login");
    } catch (error) {
      this.deps.log(`Auth: cancelLogin falhou: ${errorText(error)}`);
    }
  };

  readonly logout = async (): Promise<void> => {
    try {
      await this.deps.invoke("auth_clear_saved_session");
    } catch {
      // The local sign-out goes ahead; the next start asks the host again.
    }
    this.forgetToken();
    removeKey(this.deps.storage, SESSION_USER_KEY);
    this.update({ account: null });
  };

  private accept(reply: AuthResult): void {
    this.token = reply.access_token;
    this.expiresAt = expiryOf(this.now(), reply.expires_in);
    writeKey(this.deps.storage, SESSION_USER_KEY, reply.username);
    this.update({ account: { username: reply.username } });
  }

  private forgetToken(): void {
    this.token = null;
    this.expiresAt = 0;
  }

  // A sign-in and a refresh may overlap; the flag stays up until both are done.
  private beginWork(): void {
    this.running += 1;
    if (this.running === 1) this.update({ isAuthenticating: true });
  }

  private endWork(): void {
    this.running -= 1;
    if (this.running === 0) this.update({ isAuthenticating: false });
  }
}

/**
 * Whether the page address carries an identity-platform reply (state plus a
 * code or an error). Outside the host the page is also the sign-in library's
 * redirect address, and then it only hands the reply to the opening window.
 */
export function carriesAuthResponse(hash: string, search: string): boolean {
  return [hash.replace(/^#/, ""), search.replace(/^\?/, "")].some((part) => {
    const params = new URLSearchParams(part);
    return params.has("state") && (params.has("code") || params.has("error"));
  });
}
