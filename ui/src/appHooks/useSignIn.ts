// Starting and cancelling a sign-in from the login screen, with the error it shows.
import { useCallback, useState } from "react";
import { isCancelledSignIn } from "../lib/errors";
import { errorText } from "../lib/text";
import { useAuth } from "../services/auth";
import { logFailure } from "../services/log";

export function useSignIn() {
  const auth = useAuth();
  const { lastError } = auth;
  const [loginError, setLoginError] = useState<string | null>(null);

  const signIn = useCallback(
    (useSystemBrowser: boolean, email: string) => {
      setLoginError(null);
      auth.login(useSystemBrowser, email).catch((error: unknown) => {
        if (isCancelledSignIn(error)) {
          setLoginError(null);
          return;
        }
        logFailure("Falha ao iniciar o login", error);
        const message = error instanceof Error || typeof error === "string" ? errorText(error) : "";
        setLoginError(message || lastError || "Não foi possível iniciar o login.");
      });
    },
    [auth, lastError],
  );
  const cancelSignIn = useCallback(() => {
    setLoginError(null);
    auth.cancelLogin().catch((error: unknown) => {
      logFailure("Falha ao cancelar o login", error);
    });
  }, [auth]);

  return { loginError: loginError ?? lastError, signIn, cancelSignIn };
}
