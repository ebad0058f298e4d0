import { useState } from "react";
import type { Language } from "../lib/settings";
import { tr } from "../lib/sites";

export interface ConnectSiteScreenProps {
  language: Language;
  siteInput: string;
  onSiteInputChange: (text: string) => void;
  onConnect: (input: string) => Promise<void>;
  onOpenSettings: () => void;
}

interface Feedback {
  type: "error" | "success";
  message: string;
}

export function ConnectSiteScreen({
  language,
  siteInput,
  onSiteInputChange,
  onConnect,
  onOpenSettings,
}: ConnectSiteScreenProps) {
  const [feedback, setFeedback] = useState<Feedback | null>(null);
  const [connecting, setConnecting] = useState(false);
  const t = (pt: string, en: string) => tr(language, pt, en);

  const connect = async () => {
    const text = siteInput.trim();
    if (text === "") {
      setFeedback({
        type: "error",
        message: t(
          "Informe a URL completa ou o ID do site SharePoint.",
          "Enter the SharePoint site URL or ID.",
        ),
      });
      return;
    }
    setFeedback(null);
    setConnecting(true);
    try {
      await onConnect(text);
      setFeedback({
        type: "success",
        message: t("Site conectado com sucesso.", "Site connected successfully."),
      });
      onSiteInputChange("");
    } catch (error) {
      const message = error instanceof Error && error.message !== "" ? error.message : "";
      setFeedback({
        type: "error",
        message:
          message ||
          t(
            "Não foi possível conectar ao site informado.",
            "Could not connect to the provided site.",
          ),
      });
    } finally {
      setConnecting(false);
    }
  };

  return (
    <div className="start-screen connect-site">
      <h1>
        {t(
          "Conecte um site do SharePoint para listar as bibliotecas.",
          "Connect a SharePoint site to list libraries.",
        )}
      </h1>
      <p>
        {t(
          "Informe abaixo a URL completa ou o ID do site que deseja navegar. Você também pode abrir o painel de configurações para acessar funcionalidades adicionais.",
          "Enter the full site URL or ID you want to browse. You can also open settings for additional options.",
        )}
      </p>
      <label htmlFor="site-input">
        {t("URL ou ID do site SharePoint", "SharePoint site URL or ID")}
      </label>
      <input
        id="site-input"
        type="text"
        placeholder="https://empresa.sharepoint.com/sites/financeiro"
        value={siteInput}
        onChange={(e) => {
          onSiteInputChange(e.target.value);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") void connect();
        }}
      />
      {feedback !== null && (
        <p
          className={`feedback feedback-${feedback.type}`}
          role={feedback.type === "error" ? "alert" : "status"}
        >
          {feedback.message}
        </p>
      )}
      <div className="actions">
        <button
          type="button"
          className="btn btn-default"
          disabled={connecting}
          onClick={() => void connect()}
        >
          {connecting ? t("Conectando...", "Connecting...") : t("Conectar site", "Connect site")}
        </button>
        <button type="button" className="btn btn-outline" onClick={onOpenSettings}>
          {t("Abrir configurações", "Open settings")}
        </button>
      </div>
    </div>
  );
}
