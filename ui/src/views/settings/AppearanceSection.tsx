// Theme, language, open preference, default view and the site shortcuts.
import type { Language, OpenPreference, Theme, ViewMode } from "../../lib/settings";
import { ChoiceGroup } from "./ChoiceGroup";
import type { Translate } from "./feedback";
import { Section } from "./Section";
import { SwitchRow } from "./SwitchRow";

export interface AppearanceSectionProps {
  t: Translate;
  theme: Theme;
  onThemeChange: (theme: Theme) => void;
  language: Language;
  onLanguageChange: (language: Language) => void;
  openPreference: OpenPreference;
  onOpenPreferenceChange: (preference: OpenPreference) => void;
  defaultViewMode: ViewMode;
  onDefaultViewModeChange: (mode: ViewMode) => void;
  showSiteShortcuts: boolean;
  onToggleSiteShortcuts: () => void;
}

export function AppearanceSection(props: AppearanceSectionProps) {
  const { t } = props;
  return (
    <Section title={t("Aparência", "Appearance")}>
      <ChoiceGroup
        label={t("Tema", "Theme")}
        value={props.theme}
        choices={[
          { value: "light", label: t("Claro", "Light") },
          { value: "dark", label: t("Escuro", "Dark") },
        ]}
        onChange={props.onThemeChange}
      />
      <ChoiceGroup
        label={t("Idioma", "Language")}
        value={props.language}
        choices={[
          { value: "pt", label: t("Português", "Portuguese") },
          { value: "en", label: t("Inglês", "English") },
        ]}
        onChange={props.onLanguageChange}
      />
      <ChoiceGroup
        label={t("Preferência de Abertura", "Open preference")}
        hint={t(
          "Ao clicar em um arquivo, abrir por padrão em:",
          "When clicking a file, open by default in:",
        )}
        value={props.openPreference}
        choices={[
          { value: "app", label: "App" },
          { value: "web", label: "Web" },
        ]}
        onChange={props.onOpenPreferenceChange}
      />
      <ChoiceGroup
        label={t("Visualização padrão", "Default view")}
        hint={t(
          "Pastas sem preferência salva usam este modo.",
          "Folders without a saved preference use this mode.",
        )}
        value={props.defaultViewMode}
        choices={[
          { value: "list", label: t("Lista", "List") },
          { value: "grid", label: t("Grade", "Grid") },
        ]}
        onChange={props.onDefaultViewModeChange}
      />
      <SwitchRow
        label={t("Atalho para sites favoritos", "Favorite sites shortcut")}
        description={t("Exibir atalhos na barra superior", "Show shortcuts in the top bar")}
        checked={props.showSiteShortcuts}
        onToggle={props.onToggleSiteShortcuts}
      />
    </Section>
  );
}
