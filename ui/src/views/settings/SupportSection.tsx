// What's new and the support mail.
import { Button } from "../../components/ui/button";
import { appVersion, isInsideHost, openExternal } from "../../services/desktop";
import type { Language, Theme } from "../../lib/settings";
import type { Translate } from "./feedback";
import { Section } from "./Section";
import { supportMail, supportMailLink } from "./supportMail";

export interface SupportMailInput {
  language: Language;
  theme: Theme;
  siteUrl?: string | undefined;
}

/** Composes the support mail and hands it to the mail program; a failure is only logged. */
export async function openSupportMail({ language, theme, siteUrl }: SupportMailInput) {
  let version = "";
  if (isInsideHost()) {
    try {
      version = await appVersion();
    } catch {
      // The mail then says the version is unknown.
    }
  }
  const link = supportMailLink(
    supportMail({ language, theme, version, siteUrl, userAgent: navigator.userAgent }),
  );
  try {
    if (isInsideHost()) await openExternal(link);
    else window.location.href = link;
  } catch (error) {
    console.error("Falha ao abrir e-mail de suporte", error);
  }
}

export interface SupportSectionProps extends SupportMailInput {
  t: Translate;
  /** Absent where the what's-new dialog never shows (outside the desktop host): no button then. */
  onShowWhatsNew?: () => void;
}

export function SupportSection({ t, onShowWhatsNew, ...mail }: SupportSectionProps) {
  return (
    <Section title={t("Suporte e Melhorias", "Support & Feedback")}>
      {onShowWhatsNew !== undefined && (
        <Button variant="outline" onClick={onShowWhatsNew}>
          <span aria-hidden="true">🚀</span>
          {t("Ver novidades da versão", "What's new")}
        </Button>
      )}
      <Button variant="outline" onClick={() => void openSupportMail(mail)}>
        {t("Enviar Sugestão de Melhoria", "Send feedback")}
      </Button>
    </Section>
  );
}
