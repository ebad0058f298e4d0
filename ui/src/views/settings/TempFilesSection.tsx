// Clearing the temporary files of the external upload, through the host.
import { useState } from "react";
import { Button } from "../../components/ui/button";
import { clearExportsNow, isInsideHost } from "../../services/desktop";
import { failureText, FeedbackLine, type Feedback, type Translate } from "./feedback";
import { Section } from "./Section";

export function TempFilesSection({ t }: { t: Translate }) {
  const [cleaning, setCleaning] = useState(false);
  const [feedback, setFeedback] = useState<Feedback | null>(null);

  const clean = async () => {
    if (!isInsideHost()) {
      setFeedback({
        type: "error",
        text: t("Disponível apenas no aplicativo desktop.", "Available only in the desktop app."),
      });
      return;
    }
    setCleaning(true);
    setFeedback(null);
    try {
      // The host answers how much it removed; any answer means the folder is clean.
      await clearExportsNow();
      setFeedback({
        type: "success",
        text: t(
          "Arquivos temporários de upload externo removidos.",
          "Temporary external upload files cleared.",
        ),
      });
    } catch (error) {
      setFeedback({
        type: "error",
        text: failureText(
          error,
          t("Não foi possível limpar os arquivos temporários.", "Could not clear temporary files."),
        ),
      });
    } finally {
      setCleaning(false);
    }
  };

  return (
    <Section title={t("Arquivos Temporários", "Temporary Files")}>
      <p className="settings-hint">
        {t(
          "Usado pelo “upload externo” (Plano B). O app limpa automaticamente diariamente e ao iniciar.",
          "Used by “external upload” (Plan B). The app cleans automatically daily and on startup.",
        )}
      </p>
      <Button variant="outline" disabled={cleaning} onClick={() => void clean()}>
        {cleaning && <span className="spinner settings-spinner" aria-hidden="true" />}
        {cleaning
          ? t("Limpando...", "Cleaning...")
          : t("Limpar arquivos de upload externo", "Clear external upload files")}
      </Button>
      <FeedbackLine feedback={feedback} />
    </Section>
  );
}
