// The root view: which screen this window shows, the state that ties the
// views together (active site, its libraries, search, panels) and its restores.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { currentWindowLabel, invoke, isInsideHost } from "./host";
import type { DriveSummary, LibraryEntry, SiteInfo } from "./lib/graph";
import type { AppState } from "./lib/appState";
import {
  carriesSimulationMarker,
  nextLibrarySort,
  resolveSite,
  sortLibraries,
  tr,
  type LibrarySort,
} from "./lib/sites";
import { useAuth } from "./services/auth";
import { useFavorites } from "./services/favorites";
import { useGraphClient } from "./services/graph";
import { useTrayAndOfficeSync, useWebDavDrives, useWebDavSession } from "./services/hostSync";
import { logFailure } from "./services/log";
import { loadAppState, saveAppState, useLocalSettings } from "./services/settings";
import { ConnectSiteScreen } from "./screens/ConnectSiteScreen";
import { LoginScreen } from "./screens/LoginScreen";
import { NoLibrariesScreen } from "./screens/NoLibrariesScreen";
import { SplashScreen } from "./screens/SplashScreen";
import { UpdateDialog } from "./dialogs/UpdateDialog";
import { WhatsNewDialog } from "./dialogs/WhatsNewDialog";

const LIBRARIES_FAILED =
  "Não foi possível carregar as bibliotecas deste site. Tente novamente ou selecione outro site nas configurações.";
const CONNECTED_WITHOUT_LIBRARIES =
  "O site foi conectado, mas as bibliotecas não puderam ser carregadas. Verifique suas permissões ou escolha outro site.";
const SEARCH_SAVE_DELAY_MS = 300;

interface InitialFolder {
  id: string;
  name: string;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : typeof error === "string" ? error : "";
}

export function App() {
  const auth = useAuth();
  const { isReady, isAuthenticated, isAuthenticating, lastError } = auth;
  const favorites = useFavorites();
  const { navigationState, updateNavigationState } = favorites;
  const graph = useGraphClient();
  const settings = useLocalSettings();
  const { theme, language, openPreference, defaultViewMode, applyAppState } = settings;
  const windowLabel = currentWindowLabel();

  const [activeSite, setActiveSite] = useState<SiteInfo | null>(null);
  const [libraries, setLibraries] = useState<DriveSummary[]>([]);
  const [selectedLibraryId, setSelectedLibraryId] = useState<string | null>(null);
  const [librariesLoading, setLibrariesLoading] = useState(false);
  const [libraryError, setLibraryError] = useState<string | null>(null);
  const [initialFolder, setInitialFolder] = useState<InitialFolder | null>(null);
  const [navigationKey, setNavigationKey] = useState(0);
  const [recycleBinSelected, setRecycleBinSelected] = useState(false);
  const [librarySort, setLibrarySort] = useState<LibrarySort>("none");
  const [sidebarCollapsed, setSidebarCollapsed] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [favoritesOpen, setFavoritesOpen] = useState(false);
  const [whatsNewTrigger, setWhatsNewTrigger] = useState(0);
  const [searchQuery, setSearchQuery] = useState("");
  const [filterType, setFilterType] = useState("all");
  const [searchScope, setSearchScope] = useState("current");
  const [selectionCount, setSelectionCount] = useState(0);
  const [navigationRestored, setNavigationRestored] = useState(false);
  const [libraryRestoreDoneFor, setLibraryRestoreDoneFor] = useState<string | null>(null);
  const [simulationSiteId, setSimulationSiteId] = useState<string | null>(null);
  const [loginError, setLoginError] = useState<string | null>(null);
  const [siteInput, setSiteInput] = useState("");

  const [librariesFor, setLibrariesFor] = useState<string | null>(null);
  const [appStateChecked, setAppStateChecked] = useState(false);

  useEffect(() => {
    if (!isInsideHost()) return;
    invoke("health_check").catch((error: unknown) => {
      logFailure("Backend indisponível", error);
    });
  }, []);

  useEffect(() => {
    document.documentElement.setAttribute("data-theme", theme);
    document.body.setAttribute("data-theme", theme);
  }, [theme]);
  useEffect(() => {
    document.documentElement.lang = language === "pt" ? "pt-BR" : "en";
  }, [language]);

  useTrayAndOfficeSync(settings.closeToTray, settings.officeButton);
  useWebDavSession();
  useWebDavDrives(libraries);

  const loadLibraries = useCallback(
    async (siteId: string): Promise<boolean> => {
      setLibraryError(null);
      setLibrariesLoading(true);
      try {
        if (siteId === simulationSiteId) {
          setLibrariesFor(siteId);
          setLibraries([]);
          setSelectedLibraryId(null);
          setLibraryError(LIBRARIES_FAILED);
          return false;
        }
        const list = await graph.listSiteLibraries(siteId);
        setLibrariesFor(siteId);
        setLibraries(list);
        setSelectedLibraryId((kept) =>
          kept !== null && list.some((l) => l.id === kept) ? kept : (list[0]?.id ?? null),
        );
        return true;
      } catch (error) {
        logFailure("Falha ao carregar bibliotecas", error);
        setLibrariesFor(siteId);
        setLibraries([]);
        setSelectedLibraryId(null);
        setLibraryError(LIBRARIES_FAILED);
        return false;
      } finally {
        setLibrariesLoading(false);
      }
    },
    [graph, simulationSiteId],
  );

  // A connect loads its own libraries (to report the outcome); this mark
  // keeps the id-change effect from loading them a second time.
  const loadedBy = useRef<string | null>(null);

  const activeSiteId = activeSite?.id ?? null;
  // For callbacks that must know the site active right now.
  const activeIdRef = useRef<string | null>(null);
  useEffect(() => {
    activeIdRef.current = activeSiteId;
  }, [activeSiteId]);
  useEffect(() => {
    if (!isAuthenticated || activeSiteId === null) return;
    if (loadedBy.current === activeSiteId) {
      loadedBy.current = null;
      return;
    }
    void loadLibraries(activeSiteId);
    // Only a new site (or a new sign-in) reloads; the simulation mark is set with the site.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isAuthenticated, activeSiteId]);

  const connectSite = useCallback(
    async (input: string, name?: string): Promise<void> => {
      const { site, simulate } = await resolveSite(graph, input, name);
      setSimulationSiteId(simulate ? site.id : null);
      setActiveSite(site);
      setLibraries([]);
      setLibrariesFor(null);
      setSelectedLibraryId(null);
      setLibraryRestoreDoneFor(null);
      // Reconnecting the active site changes no id, so no effect would consume the mark.
      loadedBy.current = activeIdRef.current === site.id ? null : site.id;
      // The simulation state above is not yet visible to loadLibraries.
      let ok = false;
      if (simulate) {
        setLibrariesFor(site.id);
        setLibraryError(LIBRARIES_FAILED);
      } else {
        ok = await loadLibraries(site.id);
      }
      if (!ok) throw new Error(CONNECTED_WITHOUT_LIBRARIES);
    },
    [graph, loadLibraries],
  );

  // Signing out clears the active site; the next sign-in restores anew.
  const [wasAuthenticated, setWasAuthenticated] = useState(isAuthenticated);
  if (wasAuthenticated !== isAuthenticated) {
    setWasAuthenticated(isAuthenticated);
    if (!isAuthenticated) {
      setActiveSite(null);
      setNavigationRestored(false);
      setAppStateChecked(false);
    }
  }

  // Restore from AppState, once per sign-in and only while no site is active.
  useEffect(() => {
    if (!isAuthenticated) return;
    let live = true;
    loadAppState().then(
      (state: AppState | null) => {
        if (!live) return;
        setAppStateChecked(true);
        if (activeIdRef.current !== null) return;
        if (state === null || state.lastActiveSiteId === undefined) return;
        const site: SiteInfo = {
          id: state.lastActiveSiteId,
          name: state.lastActiveSiteName ?? "",
        };
        if (state.lastActiveSiteUrl !== undefined) site.webUrl = state.lastActiveSiteUrl;
        setSimulationSiteId(carriesSimulationMarker(state.lastActiveSiteUrl) ? site.id : null);
        setActiveSite(site);
        applyAppState(state);
        if (state.searchScope !== undefined) setSearchScope(state.searchScope);
        if (state.filterType !== undefined) setFilterType(state.filterType);
        if (state.lastSearchQuery !== undefined) setSearchQuery(state.lastSearchQuery);
        setLibraryRestoreDoneFor(null);
        if (state.lastLibraryId !== undefined) setSelectedLibraryId(state.lastLibraryId);
        if (state.sidebarCollapsed !== undefined) setSidebarCollapsed(state.sidebarCollapsed);
      },
      (error: unknown) => {
        logFailure("Failed to load local state:", error);
        if (live) setAppStateChecked(true);
      },
    );
    return () => {
      live = false;
    };
  }, [isAuthenticated, applyAppState]);

  // Completing an active site that lacks a name or an address.
  const siteIncomplete = activeSite !== null && (!activeSite.name || !activeSite.webUrl);
  useEffect(() => {
    if (!isAuthenticated || !siteIncomplete || activeSiteId === null) return;
    let live = true;
    graph.getSiteById(activeSiteId).then(
      (found) => {
        if (!live) return;
        setActiveSite((current) => {
          if (current?.id !== activeSiteId) return current;
          const next: SiteInfo = { id: current.id, name: found.name || current.name };
          const webUrl = found.webUrl ?? current.webUrl;
          if (webUrl !== undefined) next.webUrl = webUrl;
          void saveAppState({
            lastActiveSiteId: next.id,
            lastActiveSiteName: next.name,
            ...(webUrl !== undefined ? { lastActiveSiteUrl: webUrl } : {}),
          });
          return next;
        });
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [isAuthenticated, siteIncomplete, activeSiteId, graph]);

  // Restore from the cloud navigation state, step 1: the site.
  // After the AppState restore, so that the cloud's site wins over the local one.
  if (isAuthenticated && appStateChecked && !navigationRestored && navigationState !== null) {
    setNavigationRestored(true);
    const siteId = navigationState.currentSiteId;
    if (siteId !== undefined && siteId !== activeSiteId) {
      setActiveSite({ id: siteId, name: "" });
      setSimulationSiteId(null);
    }
  }

  // Step 2: the library and folder, once per site after its libraries loaded.
  if (
    activeSiteId !== null &&
    librariesFor === activeSiteId &&
    !librariesLoading &&
    libraryRestoreDoneFor !== activeSiteId
  ) {
    setLibraryRestoreDoneFor(activeSiteId);
    const nav = navigationState;
    const driveId = nav?.currentDriveId;
    if (
      nav?.currentSiteId === activeSiteId &&
      driveId !== undefined &&
      libraries.some((l) => l.id === driveId)
    ) {
      setSelectedLibraryId(driveId);
      if (nav.currentFolderId !== undefined) {
        setInitialFolder({ id: nav.currentFolderId, name: nav.currentFolderName ?? "" });
      }
    }
  }

  // Keeping the state.
  useEffect(() => {
    if (activeSite === null) return;
    void saveAppState({
      lastActiveSiteId: activeSite.id,
      lastActiveSiteName: activeSite.name,
      ...(activeSite.webUrl !== undefined ? { lastActiveSiteUrl: activeSite.webUrl } : {}),
    });
  }, [activeSite]);
  useEffect(() => {
    if (selectedLibraryId !== null) void saveAppState({ lastLibraryId: selectedLibraryId });
  }, [selectedLibraryId]);
  const sidebarSeen = useRef(false);
  useEffect(() => {
    if (!sidebarSeen.current) {
      sidebarSeen.current = true;
      return;
    }
    void saveAppState({ sidebarCollapsed });
  }, [sidebarCollapsed]);
  const searchSeen = useRef(false);
  useEffect(() => {
    if (!searchSeen.current) {
      searchSeen.current = true;
      return;
    }
    const timer = setTimeout(() => {
      void saveAppState({ searchScope, filterType, lastSearchQuery: searchQuery });
    }, SEARCH_SAVE_DELAY_MS);
    return () => {
      clearTimeout(timer);
    };
  }, [searchScope, filterType, searchQuery]);
  useEffect(() => {
    if (activeSite === null) return;
    void saveAppState({
      lastActiveSiteId: activeSite.id,
      lastActiveSiteName: activeSite.name,
      ...(activeSite.webUrl !== undefined ? { lastActiveSiteUrl: activeSite.webUrl } : {}),
      ...(selectedLibraryId !== null ? { lastLibraryId: selectedLibraryId } : {}),
      theme,
      language,
      openPreference,
      sidebarCollapsed,
      defaultViewMode,
    });
    // The default view is carried along, not a trigger.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [activeSite, selectedLibraryId, sidebarCollapsed, theme, language, openPreference]);
  useEffect(() => {
    if (!navigationRestored || activeSiteId === null || selectedLibraryId === null) return;
    const nav = navigationState ?? {};
    if (nav.currentDriveId === selectedLibraryId && nav.currentSiteId === activeSiteId) return;
    const libraryChanged = nav.currentDriveId !== selectedLibraryId;
    updateNavigationState({
      currentSiteId: activeSiteId,
      currentDriveId: selectedLibraryId,
      currentFolderId: libraryChanged ? undefined : nav.currentFolderId,
      currentFolderName: libraryChanged ? undefined : nav.currentFolderName,
    });
  }, [navigationRestored, activeSiteId, selectedLibraryId, navigationState, updateNavigationState]);

  const navigateToFolder = useCallback(
    async (entry: LibraryEntry) => {
      if (entry.kind !== "folder" || !entry.driveId) return;
      if (libraries.some((l) => l.id === entry.driveId)) {
        setSelectedLibraryId(entry.driveId);
        setInitialFolder({ id: entry.id, name: entry.name });
        setNavigationKey((k) => k + 1);
        setFavoritesOpen(false);
        return;
      }
      try {
        const metadata = await graph.getDriveMetadata(entry.driveId);
        if (metadata.siteId === undefined) return;
        updateNavigationState({
          currentSiteId: metadata.siteId,
          currentDriveId: entry.driveId,
          currentFolderId: entry.id,
          currentFolderName: entry.name,
        });
        setNavigationRestored(false);
        if (metadata.siteId !== activeSiteId) setActiveSite({ id: metadata.siteId, name: "" });
        setFavoritesOpen(false);
      } catch (error) {
        logFailure("Failed to navigate to favorite folder", error);
      }
    },
    [libraries, graph, updateNavigationState, activeSiteId],
  );

  const selectLibrary = useCallback(
    (id: string) => {
      setRecycleBinSelected(false);
      if (id === selectedLibraryId) {
        setNavigationKey((k) => k + 1);
        return;
      }
      setInitialFolder(null);
      setSelectedLibraryId(id);
    },
    [selectedLibraryId],
  );

  const sortedLibraries = useMemo(
    () => sortLibraries(libraries, librarySort),
    [libraries, librarySort],
  );

  const signIn = useCallback(
    (useSystemBrowser: boolean, email: string) => {
      setLoginError(null);
      auth.login(useSystemBrowser, email).catch((error: unknown) => {
        const message = messageOf(error);
        if (message.includes("login_cancelado")) {
          setLoginError(null);
          return;
        }
        logFailure("Falha ao iniciar o login", error);
        setLoginError(message || lastError || "Não foi possível iniciar o login.");
      });
    },
    [auth, lastError],
  );
  const cancelSignIn = useCallback(() => {
    setLoginError(null);
    auth.cancelLogin().catch((error: unknown) => {
      logFailure("Falha ao cancelar o login", error);
    });
  }, [auth]);

  const openSettings = useCallback(() => {
    setSettingsOpen(true);
  }, []);
  const t = (pt: string, en: string) => tr(language, pt, en);

  // Panels that later views fill; their slots already open and close.
  const settingsPanel = settingsOpen ? (
    <aside className="panel settings-panel" aria-label={t("Configurações", "Settings")}>
      <button
        type="button"
        className="btn btn-ghost"
        onClick={() => {
          setSettingsOpen(false);
        }}
      >
        {t("Fechar", "Close")}
      </button>
      <button
        type="button"
        className="btn btn-ghost"
        onClick={() => {
          setWhatsNewTrigger((n) => n + 1);
        }}
      >
        {t("Novidades", "What's new")}
      </button>
    </aside>
  ) : null;
  const toastHost = <div className="toast-host" aria-live="polite" />;

  if (!isReady) return <SplashScreen />;
  if (!isAuthenticated) {
    return (
      <LoginScreen
        onLogin={signIn}
        onCancel={cancelSignIn}
        isAuthenticating={isAuthenticating}
        tentativaEmbutidaFalhou={auth.tentativaEmbutidaFalhou}
        error={loginError ?? lastError}
      />
    );
  }
  if (activeSite === null) {
    return (
      <>
        <ConnectSiteScreen
          language={language}
          siteInput={siteInput}
          onSiteInputChange={setSiteInput}
          onConnect={(input) => connectSite(input)}
          onOpenSettings={openSettings}
        />
        {settingsPanel}
        {toastHost}
      </>
    );
  }
  if (librariesLoading && selectedLibraryId === null) return <SplashScreen />;
  if (selectedLibraryId === null) {
    return (
      <>
        <NoLibrariesScreen
          language={language}
          site={activeSite}
          error={libraryError}
          onReload={() => void loadLibraries(activeSite.id)}
          onOpenSettings={openSettings}
        />
        {settingsPanel}
        {toastHost}
      </>
    );
  }
  if (windowLabel === "office-save") {
    return <div className="office-save-area" data-slot="office-save-dialog" />;
  }

  const selectedLibrary = libraries.find((l) => l.id === selectedLibraryId) ?? null;
  return (
    <div className="main-layout">
      <UpdateDialog tr={t} />
      <WhatsNewDialog triggerCount={whatsNewTrigger} />
      {isAuthenticating && (
        <div className="auth-overlay" role="status">
          <span className="spinner" aria-hidden="true" />
          <p>{t("Carregando...", "Loading...")}</p>
          <p>{t("Isso pode levar alguns segundos.", "This may take a few seconds.")}</p>
        </div>
      )}
      <header className="header-bar" data-slot="header-bar">
        <button
          type="button"
          className="btn btn-ghost"
          aria-label={t("Alternar barra lateral", "Toggle sidebar")}
          onClick={() => {
            setSidebarCollapsed((c) => !c);
          }}
        >
          ☰
        </button>
        <span className="brand">Brivanta</span>
        <span className="site-name">{activeSite.name || activeSite.webUrl}</span>
        <button
          type="button"
          className="btn btn-ghost"
          onClick={() => {
            setFavoritesOpen(true);
          }}
        >
          {t("Favoritos", "Favourites")}
        </button>
        <button type="button" className="btn btn-ghost" onClick={openSettings}>
          {t("Configurações", "Settings")}
        </button>
      </header>
      <div className="main-body">
        {!sidebarCollapsed && (
          <nav className="library-sidebar" data-slot="library-sidebar" aria-label="Bibliotecas">
            <button
              type="button"
              className="btn btn-ghost"
              data-sort={librarySort}
              onClick={() => {
                setLibrarySort(nextLibrarySort);
              }}
            >
              {t("Ordenar", "Sort")}
            </button>
            <ul>
              {sortedLibraries.map((library) => (
                <li key={library.id}>
                  <button
                    type="button"
                    aria-current={
                      !recycleBinSelected && library.id === selectedLibraryId ? "true" : undefined
                    }
                    onClick={() => {
                      selectLibrary(library.id);
                    }}
                  >
                    {library.name}
                  </button>
                </li>
              ))}
            </ul>
            <button
              type="button"
              aria-current={recycleBinSelected ? "true" : undefined}
              onClick={() => {
                setRecycleBinSelected(true);
                setSelectionCount(0);
              }}
            >
              {t("Lixeira", "Recycle bin")}
            </button>
            {selectionCount > 0 && <div className="sidebar-safe-area" />}
          </nav>
        )}
        <main
          className="content"
          data-slot={recycleBinSelected ? "recycle-bin" : "library-browser"}
        >
          <h2>{recycleBinSelected ? t("Lixeira", "Recycle bin") : selectedLibrary?.name}</h2>
          <span
            hidden
            data-navigation-key={navigationKey}
            data-initial-folder={initialFolder?.id}
          />
        </main>
      </div>
      {settingsPanel}
      {favoritesOpen && (
        <aside className="panel favorites-panel" aria-label={t("Favoritos", "Favourites")}>
          <button
            type="button"
            className="btn btn-ghost"
            onClick={() => {
              setFavoritesOpen(false);
            }}
          >
            {t("Fechar", "Close")}
          </button>
          <ul>
            {favorites.favoriteItems
              .filter((item) => item.kind === "folder")
              .map((item) => (
                <li key={item.id}>
                  <button
                    type="button"
                    onClick={() => {
                      void navigateToFolder(item);
                    }}
                  >
                    {item.name}
                  </button>
                </li>
              ))}
          </ul>
        </aside>
      )}
      {toastHost}
    </div>
  );
}
