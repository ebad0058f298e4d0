// A session engine driven by the test: sign in and out at will, tokens on demand.
import { Observable } from "../lib/observable";
import { INITIAL_SESSION, type SessionEngine, type SessionSnapshot } from "../lib/session";

export class TestSession extends Observable<SessionSnapshot> implements SessionEngine {
  tokens = 0;

  constructor(signedIn = false) {
    super({
      ...INITIAL_SESSION,
      isReady: true,
      account: signedIn ? { username: "ana@contoso.com" } : null,
    });
  }

  prepare(): void {
    // Ready from the start.
  }

  connect(): () => void {
    return () => undefined;
  }

  signIn(username = "ana@contoso.com"): void {
    this.update({ account: { username } });
  }

  signOut(): void {
    this.update({ account: null });
  }

  readonly login = (): Promise<void> => {
    this.signIn();
    return Promise.resolve();
  };

  /** A sign-in shown as running until it is cancelled. */
  beginSignIn(): void {
    this.update({ isAuthenticating: true });
  }

  /** How many times a running sign-in was cancelled. */
  cancels = 0;

  readonly cancelLogin = (): Promise<void> => {
    this.cancels += 1;
    this.update({ isAuthenticating: false });
    return Promise.resolve();
  };

  /** The user of the session the host holds, which another window signed in; none by default. */
  hostSession: string | null = null;

  readonly takeUpSavedSession = (): Promise<void> => {
    const { account, isReady } = this.getSnapshot();
    if (isReady && account === null && this.hostSession !== null) this.signIn(this.hostSession);
    return Promise.resolve();
  };

  readonly logout = (): Promise<void> => {
    this.signOut();
    return Promise.resolve();
  };

  readonly acquireToken = (): Promise<string> => {
    this.tokens += 1;
    return Promise.resolve(`token-${this.tokens}`);
  };
}
