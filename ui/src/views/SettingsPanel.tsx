// The settings panel. A later change gives it every section; until then it
// offers the theme, the language, connecting another site and the what's-new
// entry, and the root already hands it every setting and operation.
import { useState } from "react";
import { X } from "lucide-react";
import { Button } from "../components/ui/button";
import { SiteConnectForm } from "../components/SiteConnectForm";
import type { FavoriteSite } from "../lib/favorites";
import type { SiteInfo } from "../lib/graph";
import type { FeatureName, Language, OpenPreference, Theme, ViewMode } from "../lib/settings";
import { tr } from "../lib/sites";

export interface SettingsPanelProps {
  open: boolean;
  onClose: () => void;
  showSiteShortcuts: boolean;
  onToggleSiteShortcuts: () => void;
  theme: Theme;
  onThemeChange: (theme: Theme) => void;
  language: Language;
  onLanguageChange: (language: Language) => void;
  openPreference: OpenPreference;
  onOpenPreferenceChange: (preference: OpenPreference) => void;
  defaultViewMode: ViewMode;
  onDefaultViewModeChange: (mode: ViewMode) => void;
  activeSite: SiteInfo | null;
  onConnectSite: (input: string) => Promise<void>;
  favoriteSites: readonly FavoriteSite[];
  /** True when a favourite with that id existed already. */
  onAddFavoriteSite: (input: string, name?: string) => Promise<boolean>;
  onRemoveFavoriteSite: (id: string) => void;
  onConnectFavoriteSite: (id: string) => Promise<void>;
  onShowWhatsNew: () => void;
  webdavEnabled: boolean;
  onWebdavEnabledChange: (on: boolean) => void;
  closeToTray: boolean;
  onCloseToTrayChange: (on: boolean) => void;
  officeButton: boolean;
  onOfficeButtonChange: (on: boolean) => void;
  isFeatureOn: (name: FeatureName) => boolean;
}

export function SettingsPanel({
  open,
  onClose,
  theme,
  onThemeChange,
  language,
  onLanguageChange,
  activeSite,
  onConnectSite,
  onShowWhatsNew,
}: SettingsPanelProps) {
  const [siteInput, setSiteInput] = useState("");
  if (!open) return null;
  const t = (pt: string, en: string) => tr(language, pt, en);
  return (
    <aside className="panel settings-panel" aria-label={t("Configurações", "Settings")}>
      <div className="panel-heading">
        <h2>{t("Configurações", "Settings")}</h2>
        <Button variant="ghost" size="icon" aria-label={t("Fechar", "Close")} onClick={onClose}>
          <X aria-hidden="true" size={16} />
        </Button>
      </div>
      <section>
        <h3>{t("Site conectado", "Connected site")}</h3>
        <p className="muted">{activeSite?.name || activeSite?.webUrl || "—"}</p>
        <SiteConnectForm
          language={language}
          value={siteInput}
          onValueChange={setSiteInput}
          onConnect={onConnectSite}
        />
      </section>
      <section className="settings-choices">
        <label>
          {t("Tema", "Theme")}
          <select
            value={theme}
            onChange={(e) => {
              onThemeChange(e.target.value === "light" ? "light" : "dark");
            }}
          >
            <option value="dark">{t("Escuro", "Dark")}</option>
            <option value="light">{t("Claro", "Light")}</option>
          </select>
        </label>
        <label>
          {t("Idioma", "Language")}
          <select
            value={language}
            onChange={(e) => {
              onLanguageChange(e.target.value === "en" ? "en" : "pt");
            }}
          >
            <option value="pt">Português</option>
            <option value="en">English</option>
          </select>
        </label>
      </section>
      <Button variant="outline" onClick={onShowWhatsNew}>
        {t("Novidades", "What's new")}
      </Button>
    </aside>
  );
}
