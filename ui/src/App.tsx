// The page's top view: which screen this window shows, composed from its own
// hooks in appHooks/ (the site session, the search, the layout, sign-in) and the services.
import { Suspense, use, useCallback, useMemo, useSyncExternalStore, type ReactNode } from "react";
import type { AppState } from "./lib/appState";
import type { LibraryEntry } from "./lib/graph";
import { sortLibraries } from "./lib/sites";
import { tr } from "./lib/text";
import { useAppStateWriter } from "./appHooks/useAppStateWriter";
import { useLayout, type SelectionShown } from "./appHooks/useLayout";
import { useSearch } from "./appHooks/useSearch";
import { useSignIn } from "./appHooks/useSignIn";
import { useSiteSession } from "./appHooks/useSiteSession";
import {
  useBackendCheck,
  useOfficeSaveEscape,
  useOfficeSaveRequest,
  usePageLook,
} from "./appHooks/pageEffects";
import { useBrivantaActions } from "./services/actions";
import { useAuth } from "./services/auth";
import { currentWindowLabel } from "./services/desktop";
import { useFavorites } from "./services/favorites";
import { useTrayAndOfficeSync, useWebDavDrives, useWebDavSession } from "./services/hostSync";
import { useSettings } from "./services/settings";
import { ConnectSiteScreen } from "./screens/ConnectSiteScreen";
import { LoginScreen } from "./screens/LoginScreen";
import { NoLibrariesScreen } from "./screens/NoLibrariesScreen";
import { SplashScreen } from "./screens/SplashScreen";
import { OfficeSaveDialog } from "./views/officeSave";
import { ReloadNotice, ToastHost } from "./views/toasts";
import type * as SignedInViews from "./signedInViews";

// Loaded once, by the first screen that shows one of them; from then on they render at once.
let signedInViews: Promise<typeof SignedInViews> | null = null;
function WithSignedInViews({ children }: { children: (views: typeof SignedInViews) => ReactNode }) {
  signedInViews ??= import("./signedInViews");
  return children(use(signedInViews));
}

/** Draws `children` with whether anything is selected, again (alone) whenever that changes. */
function WithSelectionShown({
  shown,
  children,
}: {
  shown: SelectionShown;
  children: (shown: boolean) => ReactNode;
}) {
  return children(useSyncExternalStore(shown.subscribe, shown.get));
}

export function App() {
  const auth = useAuth();
  const favorites = useFavorites();
  const documentActions = useBrivantaActions().documents;
  const settings = useSettings();
  const { language, applyAppState } = settings;
  const windowLabel = currentWindowLabel();
  const layout = useLayout();
  const search = useSearch();
  const signIn = useSignIn();
  const officeSave = useOfficeSaveRequest(windowLabel);

  useBackendCheck();
  usePageLook(settings.theme, language);
  useTrayAndOfficeSync(settings.closeToTray, settings.officeButton);
  useWebDavSession();

  // What AppState restores besides the site and library.
  const { setSearchScope, setFilterType, setSearchQuery } = search;
  const { setSidebarCollapsed } = layout;
  const onRestore = useCallback(
    (state: AppState) => {
      applyAppState(state);
      if (state.searchScope !== undefined) setSearchScope(state.searchScope);
      if (state.filterType !== undefined) setFilterType(state.filterType);
      if (state.lastSearchQuery !== undefined) setSearchQuery(state.lastSearchQuery);
      if (state.sidebarCollapsed !== undefined) setSidebarCollapsed(state.sidebarCollapsed);
    },
    [applyAppState, setSearchScope, setFilterType, setSearchQuery, setSidebarCollapsed],
  );
  const session = useSiteSession(onRestore);
  const { activeSite, libraries, selectedLibraryId, librariesLoading, libraryError } = session;

  // The save window's own dialog shows once a library is selected; every screen before it
  // (App picks them below) leaves the window to Escape.
  const dialogShown =
    auth.isReady && auth.isAuthenticated && activeSite !== null && selectedLibraryId !== null;
  useOfficeSaveEscape(windowLabel === "office-save" && !dialogShown, officeSave.dismiss);

  useWebDavDrives(libraries);
  useAppStateWriter(activeSite, selectedLibraryId, layout.sidebarCollapsed, settings);

  const sortedLibraries = useMemo(
    () => sortLibraries(libraries, layout.librarySort),
    [libraries, layout.librarySort],
  );
  const t = (pt: string, en: string) => tr(language, pt, en);

  const { closeFavorites, setSelectionCount } = layout;
  const { navigateToFolder: openFolder, selectRecycleBin: showRecycleBin } = session;
  const navigateToFolder = useCallback(
    (entry: LibraryEntry) => openFolder(entry, closeFavorites),
    [openFolder, closeFavorites],
  );
  const selectRecycleBin = useCallback(() => {
    showRecycleBin();
    setSelectionCount(0);
  }, [showRecycleBin, setSelectionCount]);

  const settingsPanel = ({ SettingsPanel }: typeof SignedInViews) => (
    <SettingsPanel
      open={layout.settingsOpen}
      onClose={layout.closeSettings}
      showSiteShortcuts={favorites.showFavoriteSites}
      onToggleSiteShortcuts={favorites.toggleShowFavoriteSites}
      activeSite={activeSite}
      onConnectSite={(input) => session.connectSite(input)}
      favoriteSites={favorites.favoriteSites}
      onAddFavoriteSite={session.addFavoriteSite}
      onRemoveFavoriteSite={favorites.removeFavoriteSite}
      onConnectFavoriteSite={session.connectFavoriteSite}
      onShowWhatsNew={layout.showWhatsNew}
    />
  );
  // The start screens that still let the user reach the settings, and its what's-new entry.
  const withPanels = (screen: ReactNode) => (
    <>
      {screen}
      <Suspense fallback={null}>
        <WithSignedInViews>
          {(views) => (
            <>
              {settingsPanel(views)}
              <views.WhatsNewDialog triggerCount={layout.whatsNewTrigger} openAtStart={false} />
            </>
          )}
        </WithSignedInViews>
      </Suspense>
      <ToastHost />
      <ReloadNotice />
    </>
  );

  if (!auth.isReady) return <SplashScreen />;
  if (!auth.isAuthenticated) {
    return (
      <LoginScreen
        onLogin={signIn.signIn}
        onCancel={signIn.cancelSignIn}
        isAuthenticating={auth.isAuthenticating}
        tentativaEmbutidaFalhou={auth.tentativaEmbutidaFalhou}
        error={signIn.loginError}
      />
    );
  }
  if (activeSite === null) {
    return withPanels(
      <ConnectSiteScreen
        language={language}
        siteInput={layout.siteInput}
        onSiteInputChange={layout.setSiteInput}
        onConnect={(input) => session.connectSite(input)}
        onOpenSettings={layout.openSettings}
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
        onReload={session.reloadLibraries}
        onOpenSettings={layout.openSettings}
      />,
    );
  }
  if (windowLabel === "office-save") {
    return (
      <div className="office-save-area">
        <OfficeSaveDialog
          request={officeSave.request}
          libraries={libraries}
          onDone={officeSave.done}
        />
      </div>
    );
  }

  const selectedLibrary = libraries.find((l) => l.id === selectedLibraryId);
  return (
    <Suspense fallback={<SplashScreen />}>
      <WithSignedInViews>
        {(views) => {
          const {
            FavoritesPanel,
            HeaderBar,
            LibraryBrowser,
            LibrarySidebar,
            RecycleBinView,
            UpdateDialog,
            WhatsNewDialog,
          } = views;
          return (
            <div className="main-layout">
              <UpdateDialog
                tr={t}
                declined={layout.updateDeclined}
                onDecline={layout.declineUpdate}
              />
              <WhatsNewDialog triggerCount={layout.whatsNewTrigger} />
              {auth.isAuthenticating && (
                <div className="auth-overlay" role="status">
                  <span className="spinner" aria-hidden="true" />
                  <p>{t("Carregando...", "Loading...")}</p>
                  <p>{t("Isso pode levar alguns segundos.", "This may take a few seconds.")}</p>
                </div>
              )}
              <HeaderBar
                onToggleSidebar={layout.toggleSidebar}
                sidebarCollapsed={layout.sidebarCollapsed}
                onOpenSettings={layout.openSettings}
                onOpenFavorites={layout.openFavorites}
                favoritesOpen={layout.favoritesOpen}
                showSiteShortcuts={favorites.showFavoriteSites}
                favoriteSites={favorites.favoriteSites}
                onConnectFavoriteSite={session.connectFavoriteSite}
                searchQuery={search.searchQuery}
                onSearchQueryChange={search.setSearchQuery}
                filterType={search.filterType}
                onFilterTypeChange={search.setFilterType}
                searchScope={search.searchScope}
                onSearchScopeChange={search.setSearchScope}
              />
              <div className="main-body">
                <div
                  className="sidebar-slot"
                  data-collapsed={layout.sidebarCollapsed}
                  inert={layout.sidebarCollapsed}
                >
                  <WithSelectionShown shown={layout.selectionShown}>
                    {(selectionShown) => (
                      <LibrarySidebar
                        libraries={sortedLibraries}
                        selectedLibraryId={selectedLibraryId}
                        onSelectLibrary={session.selectLibrary}
                        onSelectRecycleBin={selectRecycleBin}
                        recycleBinSelected={session.recycleBinSelected}
                        sort={layout.librarySort}
                        onToggleSort={layout.cycleLibrarySort}
                        bottomSafeArea={selectionShown}
                      />
                    )}
                  </WithSelectionShown>
                </div>
                <main className="content">
                  {session.recycleBinSelected ? (
                    <RecycleBinView siteId={activeSite.id} searchQuery={search.searchQuery} />
                  ) : (
                    selectedLibrary !== undefined && (
                      <LibraryBrowser
                        library={selectedLibrary}
                        onReloadLibraries={session.reloadLibraries}
                        librariesLoading={librariesLoading}
                        libraryError={libraryError}
                        accountName={auth.account?.name ?? auth.account?.username ?? ""}
                        navigationKey={session.navigationKey}
                        initialFolder={session.initialFolder}
                        searchQuery={search.searchQuery}
                        filterType={search.filterType}
                        searchScope={search.searchScope}
                        onNavigateToFolder={navigateToFolder}
                        onSelectionCountChange={setSelectionCount}
                        defaultViewMode={settings.defaultViewMode}
                        overlayOpen={layout.settingsOpen || layout.favoritesOpen}
                        onFolderChange={search.clearQuery}
                        onLeaveSearch={search.leaveSearch}
                      />
                    )
                  )}
                </main>
              </div>
              {settingsPanel(views)}
              <FavoritesPanel
                open={layout.favoritesOpen}
                onClose={layout.closeFavorites}
                favoriteSites={favorites.favoriteSites}
                favoriteItems={favorites.favoriteItems}
                onConnectFavoriteSite={session.connectFavoriteSite}
                onRemoveFavoriteSite={favorites.removeFavoriteSite}
                onRemoveFavoriteItem={favorites.removeFavoriteItem}
                onNavigateToFolder={navigateToFolder}
                activeSiteId={activeSite.id}
                onOpenInApp={documentActions.openInApp}
                onOpenInWeb={documentActions.openInWeb}
              />
              <ToastHost />
              <ReloadNotice />
            </div>
          );
        }}
      </WithSignedInViews>
    </Suspense>
  );
}
