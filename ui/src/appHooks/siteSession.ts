// The site session of a window as one reducer: the active site, its libraries,
// the selected library or recycle bin, and the two restores that follow a
// sign-in (the site from AppState, then from the cloud navigation state; the
// library and folder once the site's libraries are in). Every event is
// followed by the restores that have become due, so no restore waits for a
// render of its own.
import type { AppState } from "../lib/appState";
import type { NavigationState } from "../lib/favorites";
import type { DriveSummary, SiteInfo } from "../lib/graph";
import { carriesSimulationMarker } from "../lib/sites";

export const LIBRARIES_FAILED =
  "Não foi possível carregar as bibliotecas deste site. Tente novamente ou selecione outro site nas configurações.";

/** A folder to open in the browser: its id and name. */
export interface FolderRef {
  id: string;
  name: string;
}

export interface SiteSessionState {
  readonly activeSite: SiteInfo | null;
  /** The site connected through the simulation address, whose libraries always fail. */
  readonly simulationSiteId: string | null;
  readonly libraries: readonly DriveSummary[];
  /** The site whose libraries the list holds. */
  readonly librariesFor: string | null;
  readonly librariesLoading: boolean;
  /**
   * The newest library request for the active site, still running: only its answer applies. It
   * goes when the active site changes, so that a site left behind never fills another's list.
   */
  readonly librariesRequest: number | null;
  readonly libraryError: string | null;
  readonly selectedLibraryId: string | null;
  readonly recycleBinSelected: boolean;
  /** The folder the browser opens first, and a counter that re-roots it when bumped. */
  readonly initialFolder: FolderRef | null;
  readonly navigationKey: number;
  /** The cloud navigation state as last seen. */
  readonly navigation: NavigationState | null;
  /** AppState was read since the last sign-in. */
  readonly appStateChecked: boolean;
  /** The cloud navigation state's site was applied since the last sign-in. */
  readonly navigationRestored: boolean;
  /** The site whose library and folder restore has run. */
  readonly libraryRestoreDoneFor: string | null;
}

export const INITIAL_SITE_SESSION: SiteSessionState = {
  activeSite: null,
  simulationSiteId: null,
  libraries: [],
  librariesFor: null,
  librariesLoading: false,
  librariesRequest: null,
  libraryError: null,
  selectedLibraryId: null,
  recycleBinSelected: false,
  initialFolder: null,
  navigationKey: 0,
  navigation: null,
  appStateChecked: false,
  navigationRestored: false,
  libraryRestoreDoneFor: null,
};

export type SiteSessionEvent =
  /** Signing out clears the active site; the next sign-in restores anew. */
  | { type: "signedOut" }
  /** The cloud navigation state changed. */
  | { type: "navigationSeen"; navigation: NavigationState | null }
  /** AppState was read (null: no file, or it could not be read). */
  | { type: "appStateRead"; state: AppState | null }
  | { type: "siteConnected"; site: SiteInfo; simulate: boolean }
  /** The site's name or address, looked up because the active site lacked one. */
  | { type: "siteCompleted"; siteId: string; found: SiteInfo }
  /** A library request of `siteId`, numbered by the caller (a later one has a higher number). */
  | { type: "librariesRequested"; siteId: string; request: number }
  | {
      type: "librariesLoaded";
      siteId: string;
      request: number;
      libraries: readonly DriveSummary[];
    }
  | { type: "librariesFailed"; siteId: string; request: number }
  | { type: "librarySelected"; id: string }
  | { type: "recycleBinSelected" }
  /** A folder of one of the active site's libraries, opened from elsewhere (favourites). */
  | { type: "folderOpened"; driveId: string; folder: FolderRef }
  /** A folder of another site: the navigation state now names it, and the restore runs again. */
  | { type: "folderOfSiteOpened"; siteId: string; navigation: NavigationState };

/** The site AppState names, or null. */
function siteOfAppState(state: AppState | null): SiteInfo | null {
  if (state === null || state.lastActiveSiteId === undefined) return null;
  const site: SiteInfo = { id: state.lastActiveSiteId, name: state.lastActiveSiteName ?? "" };
  if (state.lastActiveSiteUrl !== undefined) site.webUrl = state.lastActiveSiteUrl;
  return site;
}

/** Whether reading this AppState restores its site (only while no site is active). */
export function restoresFromAppState(session: SiteSessionState, state: AppState | null): boolean {
  return session.activeSite === null && siteOfAppState(state) !== null;
}

/** The answer is the newest library request's, for the site that is still the active one. */
function answersNewest(s: SiteSessionState, event: { siteId: string; request: number }): boolean {
  return event.siteId === s.activeSite?.id && event.request === s.librariesRequest;
}

function apply(s: SiteSessionState, event: SiteSessionEvent): SiteSessionState {
  switch (event.type) {
    case "signedOut":
      return { ...s, activeSite: null, navigationRestored: false, appStateChecked: false };
    case "navigationSeen":
      return { ...s, navigation: event.navigation };
    case "appStateRead": {
      const checked = { ...s, appStateChecked: true };
      const site = siteOfAppState(event.state);
      if (s.activeSite !== null || site === null || event.state === null) return checked;
      const lastLibraryId = event.state.lastLibraryId;
      return {
        ...checked,
        activeSite: site,
        simulationSiteId: carriesSimulationMarker(event.state.lastActiveSiteUrl) ? site.id : null,
        libraryRestoreDoneFor: null,
        selectedLibraryId: lastLibraryId ?? s.selectedLibraryId,
      };
    }
    case "siteConnected": {
      const { site, simulate } = event;
      return {
        ...s,
        simulationSiteId: simulate ? site.id : null,
        activeSite: site,
        libraries: [],
        librariesFor: simulate ? site.id : null,
        selectedLibraryId: null,
        libraryRestoreDoneFor: null,
        libraryError: simulate ? LIBRARIES_FAILED : s.libraryError,
      };
    }
    case "siteCompleted": {
      const current = s.activeSite;
      if (current?.id !== event.siteId) return s;
      const next: SiteInfo = { id: current.id, name: event.found.name || current.name };
      const webUrl = event.found.webUrl ?? current.webUrl;
      if (webUrl !== undefined) next.webUrl = webUrl;
      return { ...s, activeSite: next };
    }
    case "librariesRequested":
      // A reload asked for a site left since does nothing.
      if (event.siteId !== s.activeSite?.id) return s;
      return { ...s, libraryError: null, librariesLoading: true, librariesRequest: event.request };
    case "librariesLoaded": {
      if (!answersNewest(s, event)) return s;
      const { libraries } = event;
      const kept = s.selectedLibraryId;
      return {
        ...s,
        librariesRequest: null,
        librariesFor: event.siteId,
        libraries,
        selectedLibraryId:
          kept !== null && libraries.some((l) => l.id === kept) ? kept : (libraries[0]?.id ?? null),
        librariesLoading: false,
      };
    }
    case "librariesFailed": {
      if (!answersNewest(s, event)) return s;
      // A reload of the libraries on screen keeps them, the library and its folder, and only
      // tells of its failure: one lost connection must not close the library. A site's first
      // listing has nothing to keep.
      const shown =
        s.librariesFor === event.siteId &&
        s.libraries.some((library) => library.id === s.selectedLibraryId);
      if (shown) {
        return {
          ...s,
          librariesRequest: null,
          libraryError: LIBRARIES_FAILED,
          librariesLoading: false,
        };
      }
      return {
        ...s,
        librariesRequest: null,
        librariesFor: event.siteId,
        libraries: [],
        selectedLibraryId: null,
        libraryError: LIBRARIES_FAILED,
        librariesLoading: false,
      };
    }
    case "librarySelected": {
      // A folder opened earlier must not win over the library root.
      const base = { ...s, recycleBinSelected: false, initialFolder: null };
      if (event.id === s.selectedLibraryId) return { ...base, navigationKey: s.navigationKey + 1 };
      return { ...base, selectedLibraryId: event.id };
    }
    case "recycleBinSelected":
      return { ...s, recycleBinSelected: true };
    // Opening a folder shows the library browser, so it leaves the recycle bin.
    case "folderOpened":
      return {
        ...s,
        recycleBinSelected: false,
        selectedLibraryId: event.driveId,
        initialFolder: event.folder,
        navigationKey: s.navigationKey + 1,
      };
    case "folderOfSiteOpened": {
      const next = {
        ...s,
        recycleBinSelected: false,
        navigation: event.navigation,
        navigationRestored: false,
      };
      if (event.siteId === s.activeSite?.id) return next;
      return { ...next, activeSite: { id: event.siteId, name: "" } };
    }
  }
}

/** The cloud navigation state's site, after the AppState read, so that the cloud wins. */
function restoreSite(s: SiteSessionState): SiteSessionState {
  if (!s.appStateChecked || s.navigationRestored || s.navigation === null) return s;
  const siteId = s.navigation.currentSiteId;
  const next = { ...s, navigationRestored: true };
  if (siteId === undefined || siteId === s.activeSite?.id) return next;
  return { ...next, activeSite: { id: siteId, name: "" }, simulationSiteId: null };
}

/** The library and folder, once per site after its libraries loaded. */
function restoreLibrary(s: SiteSessionState): SiteSessionState {
  const siteId = s.activeSite?.id;
  if (siteId === undefined || s.librariesFor !== siteId || s.librariesLoading) return s;
  if (s.libraryRestoreDoneFor === siteId) return s;
  const next = { ...s, libraryRestoreDoneFor: siteId };
  const nav = s.navigation;
  const driveId = nav?.currentDriveId;
  if (nav?.currentSiteId !== siteId || driveId === undefined) return next;
  if (!s.libraries.some((l) => l.id === driveId)) return next;
  const folderId = nav.currentFolderId;
  return {
    ...next,
    selectedLibraryId: driveId,
    initialFolder:
      folderId === undefined
        ? next.initialFolder
        : { id: folderId, name: nav.currentFolderName ?? "" },
  };
}

/** A request still running for a site that is no longer the active one neither loads nor applies. */
function dropLeftRequest(before: SiteSessionState, s: SiteSessionState): SiteSessionState {
  if (s.librariesRequest === null || s.activeSite?.id === before.activeSite?.id) return s;
  return { ...s, librariesRequest: null, librariesLoading: false };
}

export function siteSessionReducer(
  state: SiteSessionState,
  event: SiteSessionEvent,
): SiteSessionState {
  return restoreLibrary(dropLeftRequest(state, restoreSite(apply(state, event))));
}

/** The selection belongs to the active site: its libraries are in and its own restore has run. */
export function selectionSettled(s: SiteSessionState): boolean {
  const siteId = s.activeSite?.id ?? null;
  return s.librariesFor === siteId && s.libraryRestoreDoneFor === siteId;
}
