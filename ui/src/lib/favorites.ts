// The favourites store: favourite sites and items and the last navigation
// position, kept in local storage, loaded from the maker's web service at
// sign-in and written back shortly after each change.
import type { ApiRequest, ApiResponse } from "./api";
import type { LibraryEntry } from "./graph/records";
import { asArray, asRecord, isRecord, nonBlank, parseJson, text } from "./json";
import { Observable } from "./observable";
import { readKey, writeKey, type KeyValueStore } from "./storage";

export const FAVORITE_SITES_KEY = "brivanta.favoriteSites";
export const FAVORITE_ITEMS_KEY = "brivanta.favoriteItems";
export const NAVIGATION_STATE_KEY = "brivantaNavigationState";
export const SITE_SHORTCUTS_KEY = "brivantaFavoriteSitesShortcutEnabled";

export const LOAD_PATH = "/api/get-user-data-app";
export const SAVE_PATH = "/api/save-user-data-app";
export const SAVE_DELAY_MS = 800;
export const LOAD_ERROR_TEXT = "Não foi possível carregar seus dados do app.";

export interface FavoriteSite {
  id: string;
  name: string;
  webUrl: string;
}

/** A folder or file, stored whole as it was when it was added. */
export type FavoriteItem = LibraryEntry;

export interface NavigationState {
  currentSiteId?: string | undefined;
  currentDriveId?: string | undefined;
  currentFolderId?: string | undefined;
  currentFolderName?: string | undefined;
}

export interface FavoritesState {
  readonly favoriteSites: readonly FavoriteSite[];
  readonly favoriteItems: readonly FavoriteItem[];
  readonly lastConnection: string | null;
  readonly navigationState: NavigationState | null;
  readonly showFavoriteSites: boolean;
  readonly isLoading: boolean;
  readonly error: string | null;
}

type Log = (message: string, error?: unknown) => void;

function firstText(
  record: Readonly<Record<string, unknown>>,
  keys: readonly string[],
): string | undefined {
  for (const key of keys) {
    const value = record[key];
    if (typeof value === "string" && value !== "") return value;
    if (typeof value === "number" && Number.isFinite(value)) return String(value);
  }
  return undefined;
}

/** A site as the service (or an older copy) may have written it. */
export function readFavoriteSite(value: unknown, newId: () => string): FavoriteSite {
  const site = asRecord(value);
  return {
    id: firstText(site, ["id", "site_id", "Id"]) ?? newId(),
    name: firstText(site, ["name", "Name", "site_name", "title", "Title"]) ?? "Site sem nome",
    webUrl: firstText(site, ["webUrl", "web_url", "url", "Url"]) ?? "#",
  };
}

/** A list, or text holding a JSON list; anything else is an empty list. */
function listOf(value: unknown): readonly unknown[] {
  if (typeof value === "string") return asArray(parseJson(value));
  return asArray(value);
}

export function readFavoriteSites(value: unknown, newId: () => string): FavoriteSite[] {
  return listOf(value)
    .filter(isRecord)
    .map((site) => readFavoriteSite(site, newId));
}

export function readFavoriteItems(value: unknown): FavoriteItem[] {
  return listOf(value).filter(
    (item): item is FavoriteItem & Record<string, unknown> =>
      isRecord(item) && typeof item.id === "string" && item.id !== "",
  );
}

export function readNavigationState(value: unknown): NavigationState | null {
  if (!isRecord(value)) return null;
  const state: NavigationState = {};
  for (const key of [
    "currentSiteId",
    "currentDriveId",
    "currentFolderId",
    "currentFolderName",
  ] as const) {
    const field = text(value[key]);
    if (field !== undefined) state[key] = field;
  }
  return state;
}

/** The reply's object: a list gives its first element, a list of lists likewise. */
export function unwrapUserData(reply: unknown): Readonly<Record<string, unknown>> {
  let value = reply;
  while (Array.isArray(value)) value = (value as unknown[])[0];
  return asRecord(value);
}

export function lastConnectionOf(data: Readonly<Record<string, unknown>>): string | null {
  for (const key of ["last_active", "last_seen", "last_connection", "updated_at"]) {
    const value = nonBlank(data[key]);
    if (value !== undefined) return value;
  }
  return null;
}

export interface FavoritesStoreDeps {
  storage: KeyValueStore;
  callApi: (path: string, request?: ApiRequest) => Promise<ApiResponse>;
  log: Log;
  newId: () => string;
}

function readStored(storage: KeyValueStore, key: string, log: Log): unknown {
  const raw = readKey(storage, key);
  if (raw === null) return undefined;
  try {
    return JSON.parse(raw) as unknown;
  } catch (error) {
    log("Error reading from localStorage", error);
    return undefined;
  }
}

export class FavoritesStore extends Observable<FavoritesState> {
  private signedIn = false;
  /** Counts sign-ins, so a reply that arrives after a sign-out is recognised. */
  private signIns = 0;
  private loaded = false;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly deps: FavoritesStoreDeps) {
    const shortcuts = readKey(deps.storage, SITE_SHORTCUTS_KEY);
    super({
      favoriteSites: readFavoriteSites(
        readStored(deps.storage, FAVORITE_SITES_KEY, deps.log),
        deps.newId,
      ),
      favoriteItems: readFavoriteItems(readStored(deps.storage, FAVORITE_ITEMS_KEY, deps.log)),
      lastConnection: null,
      navigationState: readNavigationState(
        readStored(deps.storage, NAVIGATION_STATE_KEY, deps.log),
      ),
      showFavoriteSites: shortcuts === null || shortcuts === "true",
      isLoading: false,
      error: null,
    });
  }

  /** Follows the session: signing in loads from the service, signing out stops the saves. */
  setSignedIn(signedIn: boolean): void {
    if (signedIn === this.signedIn) return;
    this.signedIn = signedIn;
    if (signedIn) {
      this.signIns += 1;
      void this.load();
    } else {
      this.loaded = false;
      this.cancelSave();
      // A load still on its way is the account's that left: it applies nothing, nor ends this.
      this.update({ isLoading: false });
    }
  }

  dispose(): void {
    this.cancelSave();
  }

  readonly addFavoriteSite = (site: FavoriteSite): boolean => {
    const sites = this.getSnapshot().favoriteSites;
    const existed = sites.some((s) => s.id === site.id);
    this.setSites([...sites.filter((s) => s.id !== site.id), site]);
    this.scheduleSave();
    return existed;
  };

  readonly removeFavoriteSite = (id: string): void => {
    this.setSites(this.getSnapshot().favoriteSites.filter((s) => s.id !== id));
    this.scheduleSave();
  };

  readonly addFavoriteItem = (item: FavoriteItem): void => {
    const items = this.getSnapshot().favoriteItems;
    if (items.some((i) => i.id === item.id)) return;
    this.setItems([item, ...items]);
    this.scheduleSave();
  };

  readonly removeFavoriteItem = (id: string): void => {
    this.setItems(this.getSnapshot().favoriteItems.filter((i) => i.id !== id));
    this.scheduleSave();
  };

  readonly reorderFavoriteItems = (items: readonly FavoriteItem[]): void => {
    const list = [...items];
    this.update({ favoriteItems: list });
    if (!writeKey(this.deps.storage, FAVORITE_ITEMS_KEY, JSON.stringify(list))) {
      this.deps.log("[Favorites] Failed to persist favorite order to LocalStorage");
    }
    this.cancelSave();
    if (this.signedIn) void this.save();
  };

  readonly isItemFavorite = (id: string): boolean =>
    this.getSnapshot().favoriteItems.some((i) => i.id === id);

  readonly updateNavigationState = (partial: NavigationState): void => {
    const merged: NavigationState = { ...this.getSnapshot().navigationState, ...partial };
    this.update({ navigationState: merged });
    writeKey(this.deps.storage, NAVIGATION_STATE_KEY, JSON.stringify(merged));
    this.scheduleSave();
  };

  readonly toggleShowFavoriteSites = (): void => {
    const show = !this.getSnapshot().showFavoriteSites;
    this.update({ showFavoriteSites: show });
    writeKey(this.deps.storage, SITE_SHORTCUTS_KEY, show ? "true" : "false");
  };

  readonly refresh = async (): Promise<void> => {
    const { storage, log, newId } = this.deps;
    this.update({
      favoriteSites: readFavoriteSites(readStored(storage, FAVORITE_SITES_KEY, log), newId),
      favoriteItems: readFavoriteItems(readStored(storage, FAVORITE_ITEMS_KEY, log)),
    });
    await this.load();
  };

  private async load(): Promise<void> {
    if (!this.signedIn) return;
    // A reply applies only to the sign-in that asked: after a sign-out, or another account's
    // sign-in, it changes neither the lists nor local storage.
    const signIn = this.signIns;
    const current = () => this.signIns === signIn && this.signedIn;
    if (this.saveTimer !== null) {
      this.cancelSave();
      await this.save();
      if (!current()) return;
    }
    this.update({ isLoading: true, error: null });
    try {
      const response = await this.deps.callApi(LOAD_PATH);
      if (!response.ok) throw new Error(`load answered ${response.status}`);
      const data = unwrapUserData(await response.json());
      if (!current()) return;
      const navigation = readNavigationState(data.navigation_state);
      if (navigation !== null) {
        this.update({ navigationState: navigation });
        writeKey(this.deps.storage, NAVIGATION_STATE_KEY, JSON.stringify(navigation));
      }
      this.update({ lastConnection: lastConnectionOf(data) });
      this.setSites(readFavoriteSites(data.favorite_sites, this.deps.newId));
      this.setItems(readFavoriteItems(data.favorite_items));
      this.loaded = true;
    } catch (error) {
      this.deps.log("[Favorites] Failed to load app data from API", error);
      if (current()) this.update({ error: LOAD_ERROR_TEXT });
    } finally {
      if (current()) this.update({ isLoading: false });
    }
  }

  private setSites(sites: FavoriteSite[]): void {
    this.update({ favoriteSites: sites });
    if (!writeKey(this.deps.storage, FAVORITE_SITES_KEY, JSON.stringify(sites))) {
      this.deps.log("[Favorites] Failed to persist favorite sites to LocalStorage");
    }
  }

  private setItems(items: FavoriteItem[]): void {
    this.update({ favoriteItems: items });
    if (!writeKey(this.deps.storage, FAVORITE_ITEMS_KEY, JSON.stringify(items))) {
      this.deps.log("[Favorites] Failed to persist favorite items to LocalStorage");
    }
  }

  /** Changes before the first successful load stay local; a burst gives one save. */
  private scheduleSave(): void {
    if (!this.signedIn || !this.loaded) return;
    this.cancelSave();
    this.saveTimer = setTimeout(() => {
      this.saveTimer = null;
      void this.save();
    }, SAVE_DELAY_MS);
  }

  private cancelSave(): void {
    if (this.saveTimer === null) return;
    clearTimeout(this.saveTimer);
    this.saveTimer = null;
  }

  /** Sends the values current when it runs; a failure is logged and not retried. */
  private async save(): Promise<void> {
    const { navigationState, favoriteSites, favoriteItems } = this.getSnapshot();
    try {
      const response = await this.deps.callApi(SAVE_PATH, {
        method: "POST",
        body: {
          navigation_state: navigationState,
          favorite_sites: favoriteSites,
          favorite_items: favoriteItems,
        },
      });
      if (!response.ok) throw new Error(`save answered ${response.status}`);
    } catch (error) {
      this.deps.log("[Favorites] Failed to sync app data to API", error);
    }
  }
}
