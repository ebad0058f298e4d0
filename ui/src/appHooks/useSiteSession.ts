// useSiteSession: the site session reducer wired to the session, Graph, the
// favourites' navigation state and AppState. It loads a site's libraries when
// the site changes, completes a site that lacks a name or an address, and
// writes the selection back to the navigation state once it is settled.
import { useCallback, useEffect, useEffectEvent, useReducer, useRef } from "react";
import type { AppState } from "../lib/appState";
import type { LibraryEntry } from "../lib/graph";
import { httpLink } from "../lib/links";
import { resolveSite } from "../lib/sites";
import { useLatest } from "../hooks/useLatest";
import { useAuth } from "../services/auth";
import { useFavorites } from "../services/favorites";
import { useGraphClient } from "../services/graph";
import { logFailure } from "../services/log";
import { loadAppState } from "../services/settings";
import {
  INITIAL_SITE_SESSION,
  restoresFromAppState,
  selectionSettled,
  siteSessionReducer,
  type SiteSessionState,
} from "./siteSession";

const CONNECTED_WITHOUT_LIBRARIES =
  "O site foi conectado, mas as bibliotecas não puderam ser carregadas. Verifique suas permissões ou escolha outro site.";
const FAVORITE_SITE_NOT_FOUND = "Site favorito não encontrado.";

export interface SiteSession extends SiteSessionState {
  connectSite: (input: string, name?: string) => Promise<void>;
  /** True when a favourite with that site's id existed already. */
  addFavoriteSite: (input: string, name?: string) => Promise<boolean>;
  connectFavoriteSite: (id: string) => Promise<void>;
  /** Opens a folder from elsewhere; `moved` runs, together with the move, once the window goes there. */
  navigateToFolder: (entry: LibraryEntry, moved: () => void) => Promise<void>;
  selectLibrary: (id: string) => void;
  selectRecycleBin: () => void;
  reloadLibraries: () => void;
}

/**
 * `onRestore` receives the AppState whose site was restored, for the parts of
 * it that live outside the site session (settings, search, sidebar).
 */
export function useSiteSession(onRestore: (state: AppState) => void): SiteSession {
  const { isAuthenticated } = useAuth();
  const graph = useGraphClient();
  const {
    navigationState,
    updateNavigationState,
    favoriteSites,
    addFavoriteSite: store,
  } = useFavorites();
  const [state, dispatch] = useReducer(siteSessionReducer, INITIAL_SITE_SESSION);
  // For callbacks and effects that must see the session as it is right now.
  const current = useRef(state);
  useLatest(current, state);
  const activeSiteId = state.activeSite?.id ?? null;

  useEffect(() => {
    dispatch({ type: "navigationSeen", navigation: navigationState });
  }, [navigationState]);

  // Each move the user makes between sites and folders (a connect, a folder opened, a library
  // chosen) and each sign-in or sign-out takes the next number: a connect or a folder of another
  // site whose lookup answers after a newer one was asked for applies nothing.
  const moves = useRef(0);
  const nextMove = () => {
    moves.current += 1;
    const move = moves.current;
    return () => move === moves.current;
  };

  const wasAuthenticated = useRef(isAuthenticated);
  useEffect(() => {
    if (wasAuthenticated.current !== isAuthenticated) moves.current += 1;
    if (wasAuthenticated.current && !isAuthenticated) dispatch({ type: "signedOut" });
    wasAuthenticated.current = isAuthenticated;
  }, [isAuthenticated]);

  // Each request carries its site and number: the reducer applies only the newest one's answer,
  // and only while its site is the active one.
  const libraryRequests = useRef(0);
  const loadLibraries = useCallback(
    async (siteId: string): Promise<boolean> => {
      libraryRequests.current += 1;
      const request = libraryRequests.current;
      dispatch({ type: "librariesRequested", siteId, request });
      try {
        if (siteId === current.current.simulationSiteId) {
          dispatch({ type: "librariesFailed", siteId, request });
          return false;
        }
        const libraries = await graph.listSiteLibraries(siteId);
        dispatch({ type: "librariesLoaded", siteId, request, libraries });
        return true;
      } catch (error) {
        logFailure("Falha ao carregar bibliotecas", error);
        dispatch({ type: "librariesFailed", siteId, request });
        return false;
      }
    },
    [graph],
  );

  // A connect loads its own libraries (to report the outcome); this mark
  // keeps the id-change effect from loading them a second time.
  const loadedBy = useRef<string | null>(null);
  useEffect(() => {
    if (!isAuthenticated || activeSiteId === null) return;
    if (loadedBy.current === activeSiteId) {
      loadedBy.current = null;
      return;
    }
    void loadLibraries(activeSiteId);
    // Only a new site (or a new sign-in) reloads.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isAuthenticated, activeSiteId]);

  // Restore from AppState, once per sign-in and only while no site is active.
  const restore = useEffectEvent((appState: AppState) => {
    onRestore(appState);
  });
  useEffect(() => {
    if (!isAuthenticated) return;
    let live = true;
    loadAppState().then(
      (appState) => {
        if (!live) return;
        const restored = restoresFromAppState(current.current, appState);
        dispatch({ type: "appStateRead", state: appState });
        if (restored && appState !== null) restore(appState);
      },
      (error: unknown) => {
        logFailure("Failed to load local state:", error);
        if (live) dispatch({ type: "appStateRead", state: null });
      },
    );
    return () => {
      live = false;
    };
  }, [isAuthenticated]);

  // Completing an active site that lacks a name or an address.
  const site = state.activeSite;
  const siteIncomplete = site !== null && (!site.name || !site.webUrl);
  useEffect(() => {
    if (!isAuthenticated || !siteIncomplete || activeSiteId === null) return;
    let live = true;
    graph.getSiteById(activeSiteId).then(
      (found) => {
        if (live) dispatch({ type: "siteCompleted", siteId: activeSiteId, found });
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [isAuthenticated, siteIncomplete, activeSiteId, graph]);

  // The selection goes to the navigation state once it is this site's own.
  const settled = selectionSettled(state);
  const { navigationRestored, selectedLibraryId } = state;
  useEffect(() => {
    if (!navigationRestored || !settled) return;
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
    settled,
    activeSiteId,
    selectedLibraryId,
    navigationState,
    updateNavigationState,
  ]);

  const connectSite = useCallback(
    async (input: string, name?: string): Promise<void> => {
      const newest = nextMove();
      const { site: found, simulate } = await resolveSite(graph, input, name);
      if (!newest()) return;
      // Reconnecting the active site changes no id, so no effect would consume the mark.
      loadedBy.current = current.current.activeSite?.id === found.id ? null : found.id;
      dispatch({ type: "siteConnected", site: found, simulate });
      const ok = simulate ? false : await loadLibraries(found.id);
      if (!ok) throw new Error(CONNECTED_WITHOUT_LIBRARIES);
    },
    [graph, loadLibraries],
  );

  const addFavoriteSite = useCallback(
    async (input: string, name?: string): Promise<boolean> => {
      const { site: found } = await resolveSite(graph, input, name);
      return store({ id: found.id, name: found.name, webUrl: found.webUrl ?? "" });
    },
    [graph, store],
  );

  const connectFavoriteSite = useCallback(
    (id: string): Promise<void> => {
      const favorite = favoriteSites.find((s) => s.id === id);
      if (favorite === undefined) return Promise.reject(new Error(FAVORITE_SITE_NOT_FOUND));
      // Older copies of the list hold "#" or other text where the address was missing.
      return connectSite(httpLink(favorite.webUrl) ?? favorite.id, favorite.name);
    },
    [favoriteSites, connectSite],
  );

  const navigateToFolder = useCallback(
    async (entry: LibraryEntry, moved: () => void): Promise<void> => {
      if (entry.kind !== "folder" || !entry.driveId) return;
      const driveId = entry.driveId;
      const folder = { id: entry.id, name: entry.name };
      const newest = nextMove();
      if (current.current.libraries.some((l) => l.id === driveId)) {
        dispatch({ type: "folderOpened", driveId, folder });
        moved();
        return;
      }
      try {
        const metadata = await graph.getDriveMetadata(driveId);
        if (!newest() || metadata.siteId === undefined) return;
        const navigation = {
          currentSiteId: metadata.siteId,
          currentDriveId: driveId,
          currentFolderId: entry.id,
          currentFolderName: entry.name,
        };
        updateNavigationState(navigation);
        dispatch({ type: "folderOfSiteOpened", siteId: metadata.siteId, navigation });
        moved();
      } catch (error) {
        logFailure("Failed to navigate to favorite folder", error);
      }
    },
    [graph, updateNavigationState],
  );

  const selectLibrary = useCallback((id: string) => {
    moves.current += 1;
    dispatch({ type: "librarySelected", id });
  }, []);
  const selectRecycleBin = useCallback(() => {
    moves.current += 1;
    dispatch({ type: "recycleBinSelected" });
  }, []);
  // Asked for the site active when it was drawn: an operation of a site left since, ending now,
  // reloads nothing.
  const reloadLibraries = useCallback(() => {
    if (activeSiteId !== null && activeSiteId === current.current.activeSite?.id) {
      void loadLibraries(activeSiteId);
    }
  }, [activeSiteId, loadLibraries]);

  return {
    ...state,
    connectSite,
    addFavoriteSite,
    connectFavoriteSite,
    navigateToFolder,
    selectLibrary,
    selectRecycleBin,
    reloadLibraries,
  };
}
