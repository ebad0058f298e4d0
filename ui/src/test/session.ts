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

  readonly cancelLogin = (): Promise<void> => Promise.resolve();

  readonly logout = (): Promise<void> => {
    this.signOut();
    return Promise.resolve();
  };

  readonly acquireToken = (): Promise<string> => {
    this.tokens += 1;
    return Promise.resolve(`token-${this.tokens}`);
  };
}
