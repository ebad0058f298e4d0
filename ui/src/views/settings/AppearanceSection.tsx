// Theme, language, open preference, default view and the site shortcuts.
import { useSettings } from "../../services/settings";
import { ChoiceGroup } from "./ChoiceGroup";
import type { Translate } from "./feedback";
import { Section } from "./Section";
import { SwitchRow } from "./SwitchRow";

export interface AppearanceSectionProps {
  t: Translate;
  /** The site shortcuts belong to the favourites, not to the settings. */
  showSiteShortcuts: boolean;
  onToggleSiteShortcuts: () => void;
}

export function AppearanceSection(props: AppearanceSectionProps) {
  const { t } = props;
  const settings = useSettings();
  return (
    <Section title={t("Aparência", "Appearance")}>
      <ChoiceGroup
        label={t("Tema", "Theme")}
        value={settings.theme}
        choices={[
          { value: "light", label: t("Claro", "Light") },
          { value: "dark", label: t("Escuro", "Dark") },
        ]}
        onChange={settings.setTheme}
      />
      <ChoiceGroup
        label={t("Idioma", "Language")}
        value={settings.language}
        choices={[
          { value: "pt", label: t("Português", "Portuguese") },
          { value: "en", label: t("Inglês", "English") },
        ]}
        onChange={settings.setLanguage}
      />
      <ChoiceGroup
        label={t("Preferência de Abertura", "Open preference")}
        hint={t(
          "Ao clicar em um arquivo, abrir por padrão em:",
          "When clicking a file, open by default in:",
        )}
        value={settings.openPreference}
        choices={[
          { value: "app", label: "App" },
          { value: "web", label: "Web" },
        ]}
        onChange={settings.setOpenPreference}
      />
      <ChoiceGroup
        label={t("Visualização padrão", "Default view")}
        hint={t(
          "Pastas sem preferência salva usam este modo.",
          "Folders without a saved preference use this mode.",
        )}
        value={settings.defaultViewMode}
        choices={[
          { value: "list", label: t("Lista", "List") },
          { value: "grid", label: t("Grade", "Grid") },
        ]}
        onChange={settings.setDefaultViewMode}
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
