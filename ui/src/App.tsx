// The root view: which screen this window shows, the state that ties the
// views together (active site, its libraries, search, panels) and its restores.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { DriveSummary, LibraryEntry, SiteInfo } from "./lib/graph";
import type { AppState } from "./lib/appState";
import { httpLink } from "./lib/links";
import {
  carriesSimulationMarker,
  nextLibrarySort,
  resolveSite,
  sortLibraries,
  type LibrarySort,
} from "./lib/sites";
import { tr } from "./lib/text";
import { useAuth } from "./services/auth";
import { useFavorites } from "./services/favorites";
import { useGraphClient } from "./services/graph";
import { useTrayAndOfficeSync, useWebDavDrives, useWebDavSession } from "./services/hostSync";
import { checkBackend, currentWindowLabel, isInsideHost, onHostEvent } from "./services/desktop";
import { logFailure } from "./services/log";
import { loadAppState, saveAppState, useSettings } from "./services/settings";
import { ConnectSiteScreen } from "./screens/ConnectSiteScreen";
import { LoginScreen } from "./screens/LoginScreen";
import { NoLibrariesScreen } from "./screens/NoLibrariesScreen";
import { SplashScreen } from "./screens/SplashScreen";
import {
  OFFICE_SAVE_REQUEST_EVENT,
  OfficeSaveDialog,
  readOfficeSaveRequest,
  type OfficeSaveRequest,
} from "./dialogs/OfficeSaveDialog";
import { UpdateDialog } from "./dialogs/UpdateDialog";
import { WhatsNewDialog } from "./dialogs/WhatsNewDialog";
import { FavoritesPanel } from "./views/favorites";
import { HeaderBar } from "./views/header";
import { LibraryBrowser, type FolderRef } from "./views/browser";
import { LibrarySidebar } from "./views/sidebar";
import { RecycleBinView } from "./views/recycle";
import { SettingsPanel } from "./views/settings";
import { ToastHost } from "./views/toasts";

const LIBRARIES_FAILED =
  "Não foi possível carregar as bibliotecas deste site. Tente novamente ou selecione outro site nas configurações.";
const CONNECTED_WITHOUT_LIBRARIES =
  "O site foi conectado, mas as bibliotecas não puderam ser carregadas. Verifique suas permissões ou escolha outro site.";
const FAVORITE_SITE_NOT_FOUND = "Site favorito não encontrado.";
const SEARCH_SAVE_DELAY_MS = 300;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : typeof error === "string" ? error : "";
}

/** The AppState fields that name a site. */
function siteFields(site: SiteInfo): AppState {
  return {
    lastActiveSiteId: site.id,
    lastActiveSiteName: site.name,
    ...(site.webUrl !== undefined ? { lastActiveSiteUrl: site.webUrl } : {}),
  };
}

export function App() {
  const auth = useAuth();
  const { isReady, isAuthenticated, isAuthenticating, lastError } = auth;
  const favorites = useFavorites();
  const { navigationState, updateNavigationState } = favorites;
  const graph = useGraphClient();
  const settings = useSettings();
  const { theme, language, openPreference, defaultViewMode, applyAppState } = settings;
  const windowLabel = currentWindowLabel();

  const [activeSite, setActiveSite] = useState<SiteInfo | null>(null);
  const [libraries, setLibraries] = useState<DriveSummary[]>([]);
  const [selectedLibraryId, setSelectedLibraryId] = useState<string | null>(null);
  const [librariesLoading, setLibrariesLoading] = useState(false);
  const [libraryError, setLibraryError] = useState<string | null>(null);
  const [initialFolder, setInitialFolder] = useState<FolderRef | null>(null);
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
  const [officeSaveRequest, setOfficeSaveRequest] = useState<OfficeSaveRequest | null>(null);
  const [loginError, setLoginError] = useState<string | null>(null);
  const [siteInput, setSiteInput] = useState("");

  // The site whose libraries the list holds, and whether AppState was read
  // since the last sign-in: the two restores below wait for them.
  const [librariesFor, setLibrariesFor] = useState<string | null>(null);
  const [appStateChecked, setAppStateChecked] = useState(false);

  useEffect(() => {
    if (!isInsideHost()) return;
    checkBackend().catch((error: unknown) => {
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

  // Only the office-save window hears the Office add-in's requests; one that
  // arrives before a library is selected waits in the state until then.
  useEffect(() => {
    if (windowLabel !== "office-save") return;
    return onHostEvent(OFFICE_SAVE_REQUEST_EVENT, (event) => {
      const request = readOfficeSaveRequest(event.payload);
      if (request !== null) setOfficeSaveRequest(request);
    });
  }, [windowLabel]);

  const loadLibraries = useCallback(
    async (siteId: string): Promise<boolean> => {
      setLibraryError(null);
      setLibrariesLoading(true);
      const fail = () => {
        setLibrariesFor(siteId);
        setLibraries([]);
        setSelectedLibraryId(null);
        setLibraryError(LIBRARIES_FAILED);
        return false;
      };
      try {
        if (siteId === simulationSiteId) return fail();
        const list = await graph.listSiteLibraries(siteId);
        setLibrariesFor(siteId);
        setLibraries(list);
        setSelectedLibraryId((kept) =>
          kept !== null && list.some((l) => l.id === kept) ? kept : (list[0]?.id ?? null),
        );
        return true;
      } catch (error) {
        logFailure("Falha ao carregar bibliotecas", error);
        return fail();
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

  const { favoriteSites, addFavoriteSite: storeFavoriteSite } = favorites;
  const addFavoriteSite = useCallback(
    async (input: string, name?: string): Promise<boolean> => {
      const { site } = await resolveSite(graph, input, name);
      return storeFavoriteSite({ id: site.id, name: site.name, webUrl: site.webUrl ?? "" });
    },
    [graph, storeFavoriteSite],
  );
  const connectFavoriteSite = useCallback(
    (id: string): Promise<void> => {
      const favorite = favoriteSites.find((site) => site.id === id);
      if (favorite === undefined) return Promise.reject(new Error(FAVORITE_SITE_NOT_FOUND));
      // Older copies of the list hold "#" or other text where the address was missing.
      return connectSite(httpLink(favorite.webUrl) ?? favorite.id, favorite.name);
    },
    [favoriteSites, connectSite],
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

  // Completing an active site that lacks a name or an address; the new value
  // reaches AppState through the write of the whole set below.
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

  // Keeping the state. The whole set carries the site, the library and the
  // sidebar, so one write covers each of their changes.
  useEffect(() => {
    if (activeSite === null) return;
    void saveAppState({
      ...siteFields(activeSite),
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
  // Only once this site's libraries are in and its own restore has run: until
  // then the selection may still be the previous site's, and writing it would
  // overwrite the very folder the restore is about to open.
  const selectionSettled = librariesFor === activeSiteId && libraryRestoreDoneFor === activeSiteId;
  useEffect(() => {
    if (!navigationRestored || !selectionSettled) return;
    if (activeSiteId === null || selectedLibraryId === null) return;
    const nav = navigationState ?? {};
    if (nav.currentDriveId === selectedLibraryId && nav.currentSiteId === activeSiteId) return;
    const libraryChanged = nav.currentDriveId !== selectedLibraryId;
    updateNavigationState({
      currentSiteId: activeSiteId,
      currentDriveId: selectedLibraryId,
      currentFolderId: libraryChanged ? undefined : nav.currentFolderId,
      currentFolderName: libraryChanged ? undefined : nav.currentFolderName,
    });
  }, [
    navigationRestored,
    selectionSettled,
    activeSiteId,
    selectedLibraryId,
    navigationState,
    updateNavigationState,
  ]);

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
      // A folder opened earlier must not win over the library root.
      setInitialFolder(null);
      if (id === selectedLibraryId) {
        setNavigationKey((k) => k + 1);
        return;
      }
      setSelectedLibraryId(id);
    },
    [selectedLibraryId],
  );
  const selectRecycleBin = useCallback(() => {
    setRecycleBinSelected(true);
    setSelectionCount(0);
  }, []);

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
  const closeSettings = useCallback(() => {
    setSettingsOpen(false);
  }, []);
  const openFavorites = useCallback(() => {
    setFavoritesOpen(true);
  }, []);
  const closeFavorites = useCallback(() => {
    setFavoritesOpen(false);
  }, []);
  const reloadLibraries = useCallback(() => {
    if (activeSiteId !== null) void loadLibraries(activeSiteId);
  }, [activeSiteId, loadLibraries]);
  const t = (pt: string, en: string) => tr(language, pt, en);

  const settingsPanel = (
    <SettingsPanel
      open={settingsOpen}
      onClose={closeSettings}
      showSiteShortcuts={favorites.showFavoriteSites}
      onToggleSiteShortcuts={favorites.toggleShowFavoriteSites}
      activeSite={activeSite}
      onConnectSite={(input) => connectSite(input)}
      favoriteSites={favoriteSites}
      onAddFavoriteSite={addFavoriteSite}
      onRemoveFavoriteSite={favorites.removeFavoriteSite}
      onConnectFavoriteSite={connectFavoriteSite}
      onShowWhatsNew={() => {
        setWhatsNewTrigger((n) => n + 1);
      }}
    />
  );
  // The start screens that still let the user reach the settings.
  const withPanels = (screen: ReactNode) => (
    <>
      {screen}
      {settingsPanel}
      <ToastHost />
    </>
  );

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
    return withPanels(
      <ConnectSiteScreen
        language={language}
        siteInput={siteInput}
        onSiteInputChange={setSiteInput}
        onConnect={(input) => connectSite(input)}
        onOpenSettings={openSettings}
      />,
    );
  }
  if (librariesLoading && selectedLibraryId === null) return <SplashScreen />;
  if (selectedLibraryId === null) {
    return withPanels(
      <NoLibrariesScreen
        language={language}
        site={activeSite}
        error={libraryError}
        onReload={reloadLibraries}
        onOpenSettings={openSettings}
      />,
    );
  }
  if (windowLabel === "office-save") {
    return (
      <div className="office-save-area">
        <OfficeSaveDialog
          request={officeSaveRequest}
          libraries={libraries}
          onDone={() => {
            setOfficeSaveRequest(null);
          }}
        />
      </div>
    );
  }

  const selectedLibrary = libraries.find((l) => l.id === selectedLibraryId);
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
      <HeaderBar
        onToggleSidebar={() => {
          setSidebarCollapsed((collapsed) => !collapsed);
        }}
        sidebarCollapsed={sidebarCollapsed}
        onOpenSettings={openSettings}
        onOpenFavorites={openFavorites}
        favoritesOpen={favoritesOpen}
        showSiteShortcuts={favorites.showFavoriteSites}
        favoriteSites={favoriteSites}
        onConnectFavoriteSite={connectFavoriteSite}
        searchQuery={searchQuery}
        onSearchQueryChange={setSearchQuery}
        filterType={filterType}
        onFilterTypeChange={setFilterType}
        searchScope={searchScope}
        onSearchScopeChange={setSearchScope}
      />
      <div className="main-body">
        <div className="sidebar-slot" data-collapsed={sidebarCollapsed} inert={sidebarCollapsed}>
          <LibrarySidebar
            libraries={sortedLibraries}
            selectedLibraryId={selectedLibraryId}
            onSelectLibrary={selectLibrary}
            onSelectRecycleBin={selectRecycleBin}
            recycleBinSelected={recycleBinSelected}
            sort={librarySort}
            onToggleSort={() => {
              setLibrarySort(nextLibrarySort);
            }}
            bottomSafeArea={selectionCount > 0}
          />
        </div>
        <main className="content">
          {recycleBinSelected ? (
            <RecycleBinView siteId={activeSite.id} searchQuery={searchQuery} />
          ) : (
            selectedLibrary !== undefined && (
              <LibraryBrowser
                library={selectedLibrary}
                onReloadLibraries={reloadLibraries}
                librariesLoading={librariesLoading}
                libraryError={libraryError}
                accountName={auth.account?.name ?? auth.account?.username ?? ""}
                navigationKey={navigationKey}
                initialFolder={initialFolder}
                searchQuery={searchQuery}
                filterType={filterType}
                searchScope={searchScope}
                onNavigateToFolder={navigateToFolder}
                onSelectionCountChange={setSelectionCount}
                defaultViewMode={defaultViewMode}
                overlayOpen={settingsOpen || favoritesOpen}
                onFolderChange={() => {
                  setSearchQuery((text) => (text === "" ? text : ""));
                }}
                onLeaveSearch={() => {
                  setSearchQuery("");
                  setFilterType("all");
                }}
              />
            )
          )}
        </main>
      </div>
      {settingsPanel}
      <FavoritesPanel
        open={favoritesOpen}
        onClose={closeFavorites}
        favoriteSites={favoriteSites}
        favoriteItems={favorites.favoriteItems}
        onConnectFavoriteSite={connectFavoriteSite}
        onRemoveFavoriteSite={favorites.removeFavoriteSite}
        onRemoveFavoriteItem={favorites.removeFavoriteItem}
        onNavigateToFolder={navigateToFolder}
        activeSiteId={activeSite.id}
      />
      <ToastHost />
    </div>
  );
}
