import { describe, expect, it } from "vitest";
import type { NavigationState } from "../lib/favorites";
import { SIMULATION_MARKER } from "../lib/sites";
import {
  INITIAL_SITE_SESSION,
  LIBRARIES_FAILED,
  selectionSettled,
  siteSessionReducer,
  type SiteSessionEvent,
  type SiteSessionState,
} from "./siteSession";

const FIN = { id: "s-fin", name: "Financeiro", webUrl: "https://contoso.sharepoint.com/sites/fin" };
const DRIVES = [
  { id: "d1", name: "Documentos" },
  { id: "d2", name: "Contratos" },
];
const appState = {
  lastActiveSiteId: FIN.id,
  lastActiveSiteName: FIN.name,
  lastActiveSiteUrl: FIN.webUrl,
};
const cloud = (siteId: string, driveId?: string, folderId?: string): NavigationState => ({
  currentSiteId: siteId,
  currentDriveId: driveId,
  currentFolderId: folderId,
  currentFolderName: folderId === undefined ? undefined : "Relatórios",
});
let requests = 0;
/** A library request of the site, numbered after every request made so far. */
type Requested = Extract<SiteSessionEvent, { type: "librariesRequested" }>;
const requested = (siteId: string): Requested => {
  requests += 1;
  return { type: "librariesRequested", siteId, request: requests };
};
/** A request of the site and its answer. */
const loaded = (
  siteId: string,
  libraries: readonly { id: string; name: string }[] = DRIVES,
): SiteSessionEvent[] => {
  const asked = requested(siteId);
  return [asked, { type: "librariesLoaded", siteId, request: asked.request, libraries }];
};
const failed = (siteId: string): SiteSessionEvent[] => {
  const asked = requested(siteId);
  return [asked, { type: "librariesFailed", siteId, request: asked.request }];
};

function run(events: readonly SiteSessionEvent[], from = INITIAL_SITE_SESSION): SiteSessionState {
  return events.reduce(siteSessionReducer, from);
}

describe("the site session reducer", () => {
  it.each<[string, SiteSessionEvent[], Partial<SiteSessionState>]>([
    [
      "restores the site and library from AppState",
      [{ type: "appStateRead", state: { ...appState, lastLibraryId: "d2" } }],
      { activeSite: FIN, selectedLibraryId: "d2", appStateChecked: true, simulationSiteId: null },
    ],
    [
      "marks a restored simulation site",
      [
        {
          type: "appStateRead",
          state: { ...appState, lastActiveSiteUrl: `${FIN.webUrl}#${SIMULATION_MARKER}` },
        },
      ],
      { simulationSiteId: FIN.id },
    ],
    [
      "only notes an AppState without a site, or one that could not be read",
      [{ type: "appStateRead", state: { theme: "dark" } }],
      { activeSite: null, appStateChecked: true, navigationRestored: false },
    ],
    [
      "keeps a site connected before AppState was read",
      [
        { type: "siteConnected", site: { id: "s-rh", name: "RH" }, simulate: false },
        { type: "appStateRead", state: appState },
      ],
      { activeSite: { id: "s-rh", name: "RH" }, appStateChecked: true },
    ],
    [
      "waits for AppState before following the cloud, which then wins",
      [
        { type: "navigationSeen", navigation: cloud("s-rh") },
        { type: "appStateRead", state: appState },
      ],
      { activeSite: { id: "s-rh", name: "" }, navigationRestored: true, simulationSiteId: null },
    ],
    [
      "follows the cloud when it arrives after AppState",
      [
        { type: "appStateRead", state: appState },
        { type: "navigationSeen", navigation: cloud("s-rh") },
      ],
      { activeSite: { id: "s-rh", name: "" }, navigationRestored: true },
    ],
    [
      "keeps the restored site when the cloud names the same one",
      [
        { type: "appStateRead", state: appState },
        { type: "navigationSeen", navigation: cloud(FIN.id) },
      ],
      { activeSite: FIN, navigationRestored: true },
    ],
    [
      "opens the cloud's library and folder once the site's libraries are in",
      [
        { type: "navigationSeen", navigation: cloud(FIN.id, "d2", "f-rel") },
        { type: "appStateRead", state: appState },
        ...loaded(FIN.id),
      ],
      {
        selectedLibraryId: "d2",
        initialFolder: { id: "f-rel", name: "Relatórios" },
        libraryRestoreDoneFor: FIN.id,
      },
    ],
    [
      "takes the first library when the cloud's is not one of the site's",
      [
        { type: "navigationSeen", navigation: cloud(FIN.id, "d-gone", "f-rel") },
        { type: "appStateRead", state: appState },
        ...loaded(FIN.id),
      ],
      { selectedLibraryId: "d1", initialFolder: null, libraryRestoreDoneFor: FIN.id },
    ],
    [
      "ignores a cloud library of another site",
      [
        { type: "appStateRead", state: { ...appState, lastLibraryId: "d2" } },
        { type: "navigationSeen", navigation: cloud(FIN.id) },
        { type: "navigationSeen", navigation: cloud("s-rh", "d1") },
        ...loaded(FIN.id),
      ],
      { activeSite: FIN, selectedLibraryId: "d2", libraryRestoreDoneFor: FIN.id },
    ],
    [
      "restores the library once per site, not on a reload",
      [
        { type: "navigationSeen", navigation: cloud(FIN.id, "d2") },
        { type: "appStateRead", state: appState },
        ...loaded(FIN.id),
        { type: "librarySelected", id: "d1" },
        ...loaded(FIN.id),
      ],
      { selectedLibraryId: "d1" },
    ],
    [
      "does not restore while the libraries load",
      [
        { type: "navigationSeen", navigation: cloud(FIN.id, "d2") },
        { type: "appStateRead", state: appState },
        ...loaded(FIN.id),
        { type: "librarySelected", id: "d1" },
        { type: "siteConnected", site: { id: "s-rh", name: "RH" }, simulate: false },
        requested("s-rh"),
      ],
      {
        activeSite: { id: "s-rh", name: "RH" },
        libraryRestoreDoneFor: null,
        librariesLoading: true,
      },
    ],
    [
      "signing out forgets the site and both restores; the next sign-in restores anew",
      [
        { type: "navigationSeen", navigation: cloud(FIN.id) },
        { type: "appStateRead", state: appState },
        { type: "signedOut" },
      ],
      { activeSite: null, appStateChecked: false, navigationRestored: false },
    ],
    [
      "a simulated site fails its libraries without a request",
      [{ type: "siteConnected", site: FIN, simulate: true }],
      {
        simulationSiteId: FIN.id,
        librariesFor: FIN.id,
        libraryError: LIBRARIES_FAILED,
        libraryRestoreDoneFor: FIN.id,
      },
    ],
    [
      "a site's first listing that fails empties the list and the selection",
      [{ type: "appStateRead", state: { ...appState, lastLibraryId: "d2" } }, ...failed(FIN.id)],
      {
        libraries: [],
        selectedLibraryId: null,
        libraryError: LIBRARIES_FAILED,
        librariesLoading: false,
      },
    ],
    [
      "a failed reload of the libraries on screen keeps them, the library and its folder",
      [
        { type: "appStateRead", state: appState },
        ...loaded(FIN.id),
        { type: "folderOpened", driveId: "d2", folder: { id: "f-rel", name: "Relatórios" } },
        ...failed(FIN.id),
      ],
      {
        libraries: DRIVES,
        selectedLibraryId: "d2",
        initialFolder: { id: "f-rel", name: "Relatórios" },
        navigationKey: 1,
        libraryError: LIBRARIES_FAILED,
        librariesLoading: false,
      },
    ],
    [
      "a retry after a failed reload keeps the library and clears the error",
      [
        { type: "appStateRead", state: appState },
        ...loaded(FIN.id),
        { type: "librarySelected", id: "d2" },
        ...failed(FIN.id),
        ...loaded(FIN.id),
      ],
      { libraries: DRIVES, selectedLibraryId: "d2", libraryError: null, librariesLoading: false },
    ],
    [
      "a failed first listing of a newly connected site keeps nothing of the one before",
      [
        { type: "appStateRead", state: appState },
        ...loaded(FIN.id),
        { type: "siteConnected", site: { id: "s-rh", name: "RH" }, simulate: false },
        ...failed("s-rh"),
      ],
      { libraries: [], selectedLibraryId: null, libraryError: LIBRARIES_FAILED },
    ],
    [
      "completes the active site's name and address, not another's",
      [
        { type: "navigationSeen", navigation: cloud(FIN.id) },
        { type: "appStateRead", state: null },
        { type: "siteCompleted", siteId: "s-rh", found: { id: "s-rh", name: "RH" } },
        { type: "siteCompleted", siteId: FIN.id, found: FIN },
      ],
      { activeSite: FIN },
    ],
    [
      "a favourite folder of the site opened from the recycle bin leaves the bin",
      [
        { type: "appStateRead", state: appState },
        ...loaded(FIN.id),
        { type: "recycleBinSelected" },
        { type: "folderOpened", driveId: "d2", folder: { id: "f-rel", name: "Relatórios" } },
      ],
      {
        recycleBinSelected: false,
        selectedLibraryId: "d2",
        initialFolder: { id: "f-rel", name: "Relatórios" },
      },
    ],
    [
      "a favourite folder of another site opened from the recycle bin leaves the bin",
      [
        { type: "appStateRead", state: appState },
        ...loaded(FIN.id),
        { type: "recycleBinSelected" },
        { type: "folderOfSiteOpened", siteId: "s-rh", navigation: cloud("s-rh", "d8", "f-fer") },
      ],
      { recycleBinSelected: false, activeSite: { id: "s-rh", name: "" } },
    ],
    [
      "the library restore after connecting keeps the recycle bin",
      [
        { type: "appStateRead", state: appState },
        { type: "recycleBinSelected" },
        { type: "navigationSeen", navigation: cloud(FIN.id, "d2", "f-rel") },
        ...loaded(FIN.id),
      ],
      { recycleBinSelected: true, selectedLibraryId: "d2", libraryRestoreDoneFor: FIN.id },
    ],
  ])("%s", (_case, events, expected) => {
    expect(run(events)).toMatchObject(expected);
  });

  it("re-roots the selected library and leaves the recycle bin on a library click", () => {
    const opened = run([
      { type: "appStateRead", state: appState },
      ...loaded(FIN.id),
      { type: "folderOpened", driveId: "d2", folder: { id: "f-rel", name: "Relatórios" } },
      { type: "recycleBinSelected" },
    ]);
    expect(opened).toMatchObject({
      selectedLibraryId: "d2",
      recycleBinSelected: true,
      navigationKey: 1,
    });

    const same = siteSessionReducer(opened, { type: "librarySelected", id: "d2" });
    expect(same).toMatchObject({
      recycleBinSelected: false,
      initialFolder: null,
      navigationKey: 2,
    });
    const other = siteSessionReducer(same, { type: "librarySelected", id: "d1" });
    expect(other).toMatchObject({ selectedLibraryId: "d1", navigationKey: 2 });
  });

  it("follows a favourite folder to its own site, then opens its library and folder there", () => {
    const onFin = run([
      { type: "navigationSeen", navigation: cloud(FIN.id, "d1") },
      { type: "appStateRead", state: appState },
      ...loaded(FIN.id),
    ]);
    const moved = siteSessionReducer(onFin, {
      type: "folderOfSiteOpened",
      siteId: "s-rh",
      navigation: cloud("s-rh", "d8", "f-fer"),
    });
    // The cloud's site is applied at once from the new navigation state, not the old one.
    expect(moved).toMatchObject({ activeSite: { id: "s-rh", name: "" }, navigationRestored: true });
    expect(selectionSettled(moved)).toBe(false);

    const there = run(
      loaded("s-rh", [
        { id: "d9", name: "Pessoal" },
        { id: "d8", name: "Férias" },
      ]),
      moved,
    );
    expect(there).toMatchObject({
      selectedLibraryId: "d8",
      initialFolder: { id: "f-fer", name: "Relatórios" },
    });
    expect(selectionSettled(there)).toBe(true);
  });
});

describe("library answers that come after the user moved on", () => {
  const RH = { id: "s-rh", name: "RH" };
  const RH_DRIVES = [{ id: "d7", name: "Pessoal" }];
  const OTHER = [{ id: "d5", name: "Antiga" }];
  const onFin: SiteSessionEvent = { type: "appStateRead", state: appState };
  const toRh: SiteSessionEvent = { type: "siteConnected", site: RH, simulate: false };
  const answer = (
    asked: Requested,
    libraries: readonly { id: string; name: string }[] | "fail",
  ): SiteSessionEvent =>
    libraries === "fail"
      ? { type: "librariesFailed", siteId: asked.siteId, request: asked.request }
      : { type: "librariesLoaded", siteId: asked.siteId, request: asked.request, libraries };

  it.each<[string, () => SiteSessionEvent[], Partial<SiteSessionState>]>([
    [
      "the list of a site left while it loaded is dropped, and the new site's loads on",
      () => {
        const fin = requested(FIN.id);
        return [onFin, fin, toRh, requested(RH.id), answer(fin, DRIVES)];
      },
      { activeSite: RH, libraries: [], librariesFor: null, librariesLoading: true },
    ],
    [
      "a late failure of the site left does not empty the new site's list",
      () => {
        const fin = requested(FIN.id);
        return [onFin, fin, toRh, ...loaded(RH.id, RH_DRIVES), answer(fin, "fail")];
      },
      { libraries: RH_DRIVES, selectedLibraryId: "d7", libraryError: null },
    ],
    [
      "an older answer of the same site after the newer one changes nothing",
      () => {
        const older = requested(FIN.id);
        const newer = requested(FIN.id);
        return [onFin, older, newer, answer(newer, DRIVES), answer(older, OTHER)];
      },
      { libraries: DRIVES, librariesLoading: false },
    ],
    [
      "an older failure of the same site after the newer list keeps the list",
      () => {
        const older = requested(FIN.id);
        const newer = requested(FIN.id);
        return [onFin, older, newer, answer(newer, DRIVES), answer(older, "fail")];
      },
      { libraries: DRIVES, libraryError: null },
    ],
    [
      "the newer request's loading holds while the older one answers",
      () => {
        const older = requested(FIN.id);
        return [onFin, older, requested(FIN.id), answer(older, OTHER)];
      },
      { libraries: [], librariesLoading: true },
    ],
    [
      "a reload asked for the site left does nothing",
      () => [onFin, ...loaded(FIN.id), toRh, ...loaded(RH.id, RH_DRIVES), requested(FIN.id)],
      { libraries: RH_DRIVES, librariesLoading: false, librariesRequest: null },
    ],
    [
      "leaving a site while its libraries load ends that loading",
      () => [onFin, requested(FIN.id), toRh],
      { activeSite: RH, librariesLoading: false, librariesRequest: null },
    ],
    [
      "signing out ends a loading, and its answer is dropped at the next sign-in",
      () => {
        const fin = requested(FIN.id);
        return [onFin, fin, { type: "signedOut" }, onFin, answer(fin, DRIVES)];
      },
      { activeSite: FIN, libraries: [], librariesLoading: false },
    ],
  ])("%s", (_case, events, expected) => {
    expect(run(events())).toMatchObject(expected);
  });
});
