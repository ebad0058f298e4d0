import { useEffect, useState } from "react";
import { Logo } from "../components/Logo";
import { config } from "../config";
import { isInsideHost, ssoAvailable as askSsoAvailable } from "../services/desktop";
import { mailDomain } from "../lib/sites";

export interface LoginScreenProps {
  onLogin: (useSystemBrowser: boolean, email: string) => void;
  onCancel: () => void;
  isAuthenticating: boolean;
  tentativaEmbutidaFalhou: boolean;
  error: string | null;
}

type Method = "microsoft" | "sso";

const HINT_NOT_JOINED =
  'Esta máquina não parece estar vinculada ao Entra da empresa. Se o SSO não concluir, use "Entrar com Microsoft".';
const HINT_AFTER_FAILURE =
  "Não conseguiu entrar? O SSO abre no navegador e reaproveita a sessão do Windows da máquina gerenciada.";
const HINT_DEFAULT =
  "Use o SSO se sua empresa exige acesso por dispositivo gerenciado. O login abre no navegador e reaproveita a sessão do Windows.";

export function LoginScreen({
  onLogin,
  onCancel,
  isAuthenticating,
  tentativaEmbutidaFalhou,
  error,
}: LoginScreenProps) {
  const [email, setEmail] = useState("");
  const [ssoAvailable, setSsoAvailable] = useState(false);
  const [method, setMethod] = useState<Method | null>(null);
  const [wasAuthenticating, setWasAuthenticating] = useState(isAuthenticating);

  if (wasAuthenticating !== isAuthenticating) {
    setWasAuthenticating(isAuthenticating);
    if (!isAuthenticating) setMethod(null);
  }

  useEffect(() => {
    if (!isInsideHost()) return;
    let live = true;
    askSsoAvailable().then(
      (answer) => {
        if (live) setSsoAvailable(answer);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  const domain = mailDomain(email);
  const offersSso = domain !== "" && config.ssoDomains.includes(domain);
  const hint =
    offersSso && !ssoAvailable
      ? HINT_NOT_JOINED
      : tentativaEmbutidaFalhou
        ? HINT_AFTER_FAILURE
        : HINT_DEFAULT;

  const start = (chosen: Method) => {
    setMethod(chosen);
    onLogin(chosen === "sso", email.trim());
  };

  return (
    <div className="start-screen login">
      <Logo className="login-logo" />
      <h1>Bem-vindo ao Brivanta</h1>
      <p>
        Para acessar seus documentos e bibliotecas, é necessário autenticar com sua conta
        corporativa.
      </p>
      {error !== null && error !== "" && (
        <div className="error-box" role="alert">
          <strong>Falha no login</strong>
          <p>{error}</p>
        </div>
      )}
      {isAuthenticating ? (
        <div className="login-waiting" role="status">
          <span className="spinner" aria-hidden="true" />
          <p>Aguardando login…</p>
          <p>
            {method === "sso"
              ? "Abrimos a página de login no seu navegador. Conclua por lá — esta tela segue sozinha."
              : "Conclua o login na janela da Microsoft."}
          </p>
          <button type="button" className="btn btn-link" onClick={onCancel}>
            Cancelar e tentar de novo
          </button>
        </div>
      ) : (
        // A form, so that Enter in the e-mail field signs in as its button does.
        <form
          className="login-form"
          onSubmit={(e) => {
            e.preventDefault();
            start("microsoft");
          }}
        >
          <label htmlFor="login-email">E-mail corporativo</label>
          <input
            id="login-email"
            type="email"
            autoComplete="username"
            spellCheck={false}
            placeholder="nome@empresa.com.br"
            value={email}
            onChange={(e) => {
              setEmail(e.target.value);
            }}
          />
          <button type="submit" className="btn btn-default">
            <span className="ms-logo" aria-hidden="true">
              <span />
              <span />
              <span />
              <span />
            </span>
            Entrar com Microsoft
          </button>
          {offersSso && (
            <>
              <div className="divider">ou</div>
              <button
                type="button"
                className="btn btn-outline"
                onClick={() => {
                  start("sso");
                }}
              >
                Entrar com SSO
              </button>
              <p className="hint">{hint}</p>
            </>
          )}
        </form>
      )}
      <p className="foot">Ao continuar, você concorda com os Termos de Serviço</p>
    </div>
  );
}
