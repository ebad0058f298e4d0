// The session outside the desktop host (the page in an ordinary browser): the
// Microsoft Authentication Library keeps the account, pop-ups sign in and out.
import type {
  AccountInfo,
  AuthenticationResult,
  EndSessionPopupRequest,
  PopupRequest,
  SilentRequest,
} from "@azure/msal-browser";
import { errorText } from "../lib/text";
import { Observable } from "../lib/observable";
import { INITIAL_SESSION, type SessionEngine, type SessionSnapshot } from "../lib/session";

/** The part of the library's client application this session uses. */
export interface MsalClient {
  initialize(): Promise<void>;
  handleRedirectPromise(): Promise<AuthenticationResult | null>;
  getActiveAccount(): AccountInfo | null;
  setActiveAccount(account: AccountInfo | null): void;
  getAllAccounts(): AccountInfo[];
  loginPopup(request?: PopupRequest): Promise<AuthenticationResult>;
  acquireTokenSilent(request: SilentRequest): Promise<AuthenticationResult>;
  acquireTokenPopup(request: PopupRequest): Promise<AuthenticationResult>;
  logoutPopup(request?: EndSessionPopupRequest): Promise<void>;
}

export interface MsalSessionDeps {
  /** Makes the client; called once. */
  createClient(): MsalClient | Promise<MsalClient>;
  scopes: readonly string[];
  log(message: string, error?: unknown): void;
}

export class MsalSession extends Observable<SessionSnapshot> implements SessionEngine {
  private client: Promise<MsalClient> | null = null;
  private started = false;
  private running = 0;

  constructor(private readonly deps: MsalSessionDeps) {
    super(INITIAL_SESSION);
  }

  private ready(): Promise<MsalClient> {
    this.client ??= Promise.resolve(this.deps.createClient()).then(async (client) => {
      await client.initialize();
      return client;
    });
    return this.client;
  }

  connect(): () => void {
    this.prepare();
    return () => undefined;
  }

  prepare(): void {
    if (this.started) return;
    this.started = true;
    void this.start();
  }

  private async start(): Promise<void> {
    try {
      const client = await this.ready();
      const redirected = await client.handleRedirectPromise();
      const account =
        redirected?.account ?? client.getActiveAccount() ?? client.getAllAccounts()[0] ?? null;
      if (account !== null) client.setActiveAccount(account);
      this.update({ account });
    } catch (error) {
      this.deps.log("Falha ao processar redirecionamento de login MSAL", error);
      this.update({ lastError: errorText(error) || "Falha ao processar login." });
    } finally {
      this.update({ isReady: true });
    }
  }

  // A browser has one way to sign in, the pop-up, whichever button was used.
  readonly login = async (
    ...[, loginHint = ""]: [useSystemBrowser?: boolean, loginHint?: string]
  ): Promise<void> => {
    this.begin();
    try {
      const client = await this.ready();
      const request: PopupRequest = { scopes: [...this.deps.scopes] };
      if (loginHint !== "") request.loginHint = loginHint;
      const result = await client.loginPopup(request);
      client.setActiveAccount(result.account);
      this.update({ account: result.account, lastError: null });
    } finally {
      this.end();
    }
  };

  readonly cancelLogin = (): Promise<void> => Promise.resolve();

  // A browser tab has one window: there is no other one whose sign-in to take up.
  readonly takeUpSavedSession = (): Promise<void> => Promise.resolve();

  readonly logout = async (): Promise<void> => {
    const client = await this.ready();
    const account = client.getActiveAccount();
    await client.logoutPopup(account === null ? {} : { account });
    client.setActiveAccount(null);
    this.update({ account: null });
  };

  readonly acquireToken = async (): Promise<string> => {
    const client = await this.ready();
    const account = client.getActiveAccount();
    if (account === null) throw new Error("Nenhuma conta ativa. Faça login para continuar.");
    const scopes = [...this.deps.scopes];
    try {
      return (await client.acquireTokenSilent({ scopes, account })).accessToken;
    } catch (silentError) {
      this.deps.log(
        "Tentativa silenciosa de obter token falhou, tentando login interativo.",
        silentError,
      );
    }
    try {
      return (await client.acquireTokenPopup({ scopes, account })).accessToken;
    } catch (error) {
      this.deps.log("Login interativo falhou", error);
      throw error;
    }
  };

  private begin(): void {
    this.running += 1;
    if (this.running === 1) this.update({ isAuthenticating: true });
  }

  private end(): void {
    this.running -= 1;
    if (this.running === 0) this.update({ isAuthenticating: false });
  }
}
