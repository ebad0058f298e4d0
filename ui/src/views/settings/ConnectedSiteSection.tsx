// The connected site and the field that connects another one.
import { useId } from "react";
import { Button } from "../../components/ui/button";
import type { SiteInfo } from "../../lib/graph";
import { FeedbackLine, type Feedback, type Translate } from "./feedback";
import { Section } from "./Section";

export interface ConnectedSiteSectionProps {
  t: Translate;
  activeSite: SiteInfo | null;
  text: string;
  onTextChange: (text: string) => void;
  connecting: boolean;
  feedback: Feedback | null;
  onConnect: () => void;
}

export function ConnectedSiteSection({
  t,
  activeSite,
  text,
  onTextChange,
  connecting,
  feedback,
  onConnect,
}: ConnectedSiteSectionProps) {
  const fieldId = useId();
  return (
    <Section title={t("Site SharePoint conectado", "Connected SharePoint site")}>
      {activeSite === null ? (
        <p className="settings-hint">
          {t(
            "Nenhum site conectado. Informe abaixo a URL do site para carregar as bibliotecas.",
            "No site connected. Enter the site URL below to load libraries.",
          )}
        </p>
      ) : (
        <div className="settings-site-text">
          <strong>{activeSite.name || t("Site conectado", "Connected site")}</strong>
          {activeSite.webUrl !== undefined && (
            <span className="settings-hint">{activeSite.webUrl}</span>
          )}
        </div>
      )}
      <div className="settings-form">
        <label htmlFor={fieldId}>
          {t("URL do Novo Site SharePoint", "New SharePoint site URL")}
        </label>
        <input
          id={fieldId}
          type="text"
          placeholder={t(
            "Cole a URL do site e clique em adicionar",
            "Paste the site URL and click connect",
          )}
          value={text}
          onChange={(e) => {
            onTextChange(e.target.value);
          }}
        />
        <FeedbackLine feedback={feedback} />
        <Button disabled={connecting} onClick={onConnect}>
          {connecting ? t("Conectando...", "Connecting...") : t("Conectar site", "Connect site")}
        </Button>
      </div>
    </Section>
  );
}
