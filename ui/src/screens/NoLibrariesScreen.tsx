import type { SiteInfo } from "../lib/graph";
import type { Language } from "../lib/settings";
import { tr } from "../lib/text";

export interface NoLibrariesScreenProps {
  language: Language;
  site: SiteInfo | null;
  error: string | null;
  onReload: () => void;
  onOpenSettings: () => void;
}

export function NoLibrariesScreen({
  language,
  site,
  error,
  onReload,
  onOpenSettings,
}: NoLibrariesScreenProps) {
  const t = (pt: string, en: string) => tr(language, pt, en);
  const label = site?.name || site?.webUrl || "site selecionado";
  return (
    <div className="start-screen no-libraries">
      <h1>
        {t("Nenhuma biblioteca encontrada em", "No libraries found in")} {label}.
      </h1>
      {error !== null && error !== "" ? (
        <p className="feedback feedback-error" role="alert">
          {error}
        </p>
      ) : (
        <p>
          {t(
            "Verifique se você tem acesso ao site ou selecione um site diferente nas configurações.",
            "Check that you have access to the site or pick a different site in settings.",
          )}
        </p>
      )}
      <div className="actions">
        <button type="button" className="btn btn-default" onClick={onReload}>
          {t("Tentar novamente", "Try again")}
        </button>
        <button type="button" className="btn btn-outline" onClick={onOpenSettings}>
          {t("Escolher outro site", "Choose another site")}
        </button>
      </div>
    </div>
  );
}
