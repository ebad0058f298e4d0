// The site-address field with its connect button and feedback line, shared by
// the connect-site screen and the settings panel.
import { useId, useRef, useState, type ReactNode } from "react";
import { Button } from "./ui/button";
import type { Language } from "../lib/settings";
import { tr } from "../lib/text";

export interface SiteConnectFormProps {
  language: Language;
  value: string;
  onValueChange: (text: string) => void;
  onConnect: (input: string) => Promise<void>;
  /** Further buttons beside the connect button. */
  children?: ReactNode;
}

interface Feedback {
  type: "error" | "success";
  message: string;
}

export function SiteConnectForm({
  language,
  value,
  onValueChange,
  onConnect,
  children,
}: SiteConnectFormProps) {
  const [feedback, setFeedback] = useState<Feedback | null>(null);
  const [connecting, setConnecting] = useState(false);
  // Enter while connecting does nothing, as the disabled button does; also for a second Enter
  // before the button is drawn disabled.
  const running = useRef(false);
  const fieldId = useId();
  const t = (pt: string, en: string) => tr(language, pt, en);

  const connect = async () => {
    if (running.current) return;
    const text = value.trim();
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
    running.current = true;
    setConnecting(true);
    try {
      await onConnect(text);
      setFeedback({
        type: "success",
        message: t("Site conectado com sucesso.", "Site connected successfully."),
      });
      onValueChange("");
    } catch (error) {
      const message = error instanceof Error ? error.message : "";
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
      running.current = false;
      setConnecting(false);
    }
  };

  return (
    <div className="site-connect-form">
      <label htmlFor={fieldId}>
        {t("URL ou ID do site SharePoint", "SharePoint site URL or ID")}
      </label>
      <input
        id={fieldId}
        type="text"
        placeholder="https://empresa.sharepoint.com/sites/financeiro"
        value={value}
        onChange={(e) => {
          onValueChange(e.target.value);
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
        <Button disabled={connecting} onClick={() => void connect()}>
          {connecting ? t("Conectando...", "Connecting...") : t("Conectar site", "Connect site")}
        </Button>
        {children}
      </div>
    </div>
  );
}
