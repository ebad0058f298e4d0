// The settings drawer: appearance, the desktop host's switches, temporary
// files, favourite sites, the connected site, support, and the feature
// switches. Every setting is read from the settings context and written
// through its setters; the site operations are the root's. The panel keeps
// only the texts typed into its forms, its messages and its busy marks.
import { useEffect, useId, useState, type Dispatch, type SetStateAction } from "react";
import { X } from "lucide-react";
import { Button } from "../../components/ui/button";
import { appVersion, isInsideHost } from "../../services/desktop";
import type { FavoriteSite } from "../../lib/favorites";
import type { SiteInfo } from "../../lib/graph";
import { featureKey, USER_FEATURES, type UserFeature } from "../../lib/settings";
import { tr } from "../../lib/text";
import { writeKey } from "../../lib/storage";
import { useSettings } from "../../services/settings";
import { AppearanceSection } from "./AppearanceSection";
import { ConnectedSiteSection } from "./ConnectedSiteSection";
import { FavoriteSitesSection, type FavoriteSiteForm } from "./FavoriteSitesSection";
import { FeaturesTab } from "./FeaturesTab";
import { failureText, type Feedback } from "./feedback";
import { SupportSection } from "./SupportSection";
import { TempFilesSection } from "./TempFilesSection";
import { WindowsOfficeSection } from "./WindowsOfficeSection";
import "./settings.css";

export interface SettingsPanelProps {
  open: boolean;
  onClose: () => void;
  showSiteShortcuts: boolean;
  onToggleSiteShortcuts: () => void;
  activeSite: SiteInfo | null;
  onConnectSite: (input: string) => Promise<void>;
  favoriteSites: readonly FavoriteSite[];
  /** True when a favourite with that id existed already. */
  onAddFavoriteSite: (input: string, name?: string) => Promise<boolean>;
  onRemoveFavoriteSite: (id: string) => void;
  onConnectFavoriteSite: (id: string) => Promise<void>;
  onShowWhatsNew: () => void;
}

type FeatureValues = Record<UserFeature, boolean>;

export function SettingsPanel(props: SettingsPanelProps) {
  const { open } = props;
  const { isFeatureOn } = useSettings();
  // What the user typed survives closing the drawer; messages and busy marks do not.
  const [newSiteText, setNewSiteText] = useState("");
  const [favoriteForm, setFavoriteForm] = useState<FavoriteSiteForm>({ address: "", name: "" });
  const [features, setFeatures] = useState<FeatureValues>(() => {
    const values = {} as FeatureValues;
    for (const name of USER_FEATURES) values[name] = isFeatureOn(name);
    return values;
  });
  const [version, setVersion] = useState("");

  useEffect(() => {
    if (!isInsideHost()) return;
    let live = true;
    appVersion().then(
      (found) => {
        if (live) setVersion(found);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  const toggleFeature = (name: UserFeature) => {
    const on = !features[name];
    setFeatures({ ...features, [name]: on });
    writeKey(window.localStorage, featureKey(name), on ? "true" : "false");
  };

  if (!open) return null;
  return (
    <SettingsDrawer
      {...props}
      version={version}
      newSiteText={newSiteText}
      onNewSiteTextChange={setNewSiteText}
      favoriteForm={favoriteForm}
      onFavoriteFormChange={setFavoriteForm}
      features={features}
      onToggleFeature={toggleFeature}
    />
  );
}

interface SettingsDrawerProps extends SettingsPanelProps {
  version: string;
  newSiteText: string;
  onNewSiteTextChange: Dispatch<SetStateAction<string>>;
  favoriteForm: FavoriteSiteForm;
  onFavoriteFormChange: Dispatch<SetStateAction<FavoriteSiteForm>>;
  features: FeatureValues;
  onToggleFeature: (name: UserFeature) => void;
}

type Tab = "settings" | "features";

/** The open drawer; it is mounted afresh at each opening, so its tab and messages start clean. */
function SettingsDrawer(props: SettingsDrawerProps) {
  const { onClose, activeSite, onConnectSite, onConnectFavoriteSite } = props;
  const { language, theme } = useSettings();
  const t = (pt: string, en: string) => tr(language, pt, en);
  const [tab, setTab] = useState<Tab>("settings");
  const [connectFeedback, setConnectFeedback] = useState<Feedback | null>(null);
  const [connecting, setConnecting] = useState(false);
  const [connectingFavoriteId, setConnectingFavoriteId] = useState<string | null>(null);
  const tabIds = { settings: useId(), features: useId() };
  const panelId = useId();

  const connect = async () => {
    if (connecting) return;
    const text = props.newSiteText.trim();
    if (text === "") {
      setConnectFeedback({
        type: "error",
        text: t(
          "Informe a URL ou o ID do site SharePoint.",
          "Enter the SharePoint site URL or ID.",
        ),
      });
      return;
    }
    setConnecting(true);
    setConnectFeedback(null);
    try {
      await onConnectSite(text);
      setConnectFeedback({
        type: "success",
        text: t("Site conectado com sucesso.", "Site connected successfully."),
      });
      // The text typed survives the drawer: one typed since (the drawer closed and opened
      // again) is not the one connected, and stays.
      props.onNewSiteTextChange((now) => (now.trim() === text ? "" : now));
    } catch (error) {
      setConnectFeedback({
        type: "error",
        text: failureText(
          error,
          t(
            "Não foi possível conectar ao site informado.",
            "Could not connect to the provided site.",
          ),
        ),
      });
    } finally {
      setConnecting(false);
    }
  };

  const connectFavorite = async (id: string) => {
    setConnectFeedback(null);
    setConnectingFavoriteId(id);
    try {
      await onConnectFavoriteSite(id);
      setConnectFeedback({
        type: "success",
        text: t("Site conectado com sucesso.", "Site connected successfully."),
      });
    } catch (error) {
      setConnectFeedback({
        type: "error",
        text: failureText(
          error,
          t(
            "Não foi possível conectar ao site selecionado.",
            "Could not connect to the selected site.",
          ),
        ),
      });
    } finally {
      setConnectingFavoriteId(null);
    }
  };

  const tabButton = (id: Tab, label: string, badge?: string) => (
    <button
      type="button"
      role="tab"
      id={tabIds[id]}
      aria-selected={tab === id}
      aria-controls={panelId}
      className="settings-tab"
      onClick={() => {
        setTab(id);
      }}
    >
      {label}
      {badge !== undefined && <span className="settings-badge">{badge}</span>}
    </button>
  );

  return (
    <>
      <div className="settings-backdrop" aria-hidden="true" onClick={onClose} />
      <aside className="settings-drawer" aria-label={t("Configurações", "Settings")}>
        <div className="settings-header">
          <div className="settings-title">
            <h2>Brivanta</h2>
            {isInsideHost() && props.version !== "" && (
              <span className="settings-version">v{props.version}</span>
            )}
          </div>
          <Button variant="ghost" size="icon" aria-label={t("Fechar", "Close")} onClick={onClose}>
            <X aria-hidden="true" size={18} />
          </Button>
        </div>
        <div className="settings-tabs" role="tablist">
          {tabButton("settings", t("Configurações", "Settings"))}
          {tabButton("features", t("Funcionalidades", "Features"), "Beta")}
        </div>
        <div className="settings-body" role="tabpanel" id={panelId} aria-labelledby={tabIds[tab]}>
          {tab === "features" ? (
            <FeaturesTab t={t} values={props.features} onToggle={props.onToggleFeature} />
          ) : (
            <>
              <AppearanceSection
                t={t}
                showSiteShortcuts={props.showSiteShortcuts}
                onToggleSiteShortcuts={props.onToggleSiteShortcuts}
              />
              {isInsideHost() && <WindowsOfficeSection t={t} />}
              <TempFilesSection t={t} />
              <FavoriteSitesSection
                t={t}
                sites={props.favoriteSites}
                activeSiteId={activeSite?.id ?? null}
                connectingId={connectingFavoriteId}
                onConnect={(id) => void connectFavorite(id)}
                onRemove={props.onRemoveFavoriteSite}
                onAdd={props.onAddFavoriteSite}
                form={props.favoriteForm}
                onFormChange={props.onFavoriteFormChange}
              />
              <ConnectedSiteSection
                t={t}
                activeSite={activeSite}
                text={props.newSiteText}
                onTextChange={(text) => {
                  props.onNewSiteTextChange(text);
                }}
                connecting={connecting}
                feedback={connectFeedback}
                onConnect={() => void connect()}
              />
              <SupportSection
                t={t}
                onShowWhatsNew={isInsideHost() ? props.onShowWhatsNew : undefined}
                language={language}
                theme={theme}
                siteUrl={activeSite?.webUrl}
              />
            </>
          )}
        </div>
      </aside>
    </>
  );
}
