import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ApiRequest, ApiResponse } from "./api";
import {
  FAVORITE_ITEMS_KEY,
  FAVORITE_SITES_KEY,
  FavoritesStore,
  NAVIGATION_STATE_KEY,
  readFavoriteSite,
  SITE_SHORTCUTS_KEY,
  unwrapUserData,
  type FavoriteItem,
} from "./favorites";
import { memoryStore } from "./storage";

function response(status: number, data: unknown): ApiResponse {
  return {
    ok: status >= 200 && status < 300,
    status,
    statusText: status === 200 ? "OK" : "Error",
    headers: new Headers(),
    json: () => Promise.resolve(data),
    text: () => Promise.resolve(JSON.stringify(data)),
  };
}

function item(id: string, name = id): FavoriteItem {
  return { id, name, kind: "document", size: "—", modified: "—", driveId: "d1", isFavorite: false };
}

type Reply = () => ApiResponse | Promise<ApiResponse>;

function setup(stored: Record<string, string> = {}, loadReply: Reply = () => response(200, {})) {
  const storage = memoryStore(stored);
  const saves: unknown[] = [];
  const loads: ApiRequest[] = [];
  const log = vi.fn();
  // Tests may change the answers as they go.
  const replies: { load: Reply; save: Reply } = {
    load: loadReply,
    save: () => response(200, { success: true }),
  };
  let n = 0;
  const store = new FavoritesStore({
    storage,
    log,
    newId: () => `uuid-${++n}`,
    callApi: async (path, request = {}) => {
      if (path === "/api/save-user-data-app") {
        saves.push(JSON.parse(JSON.stringify(request.body)));
        return replies.save();
      }
      loads.push(request);
      return replies.load();
    },
  });
  const readStored = (key: string): unknown => JSON.parse(storage.getItem(key) ?? "null");
  return { store, storage, saves, loads, log, replies, stored: readStored };
}

async function signIn(store: FavoritesStore) {
  store.setSignedIn(true);
  await vi.waitFor(() => {
    expect(store.getSnapshot().isLoading).toBe(false);
  });
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("reading what the service and older copies wrote", () => {
  it.each([
    [
      { id: "s1", name: "Fin", webUrl: "https://c/sites/F" },
      { id: "s1", name: "Fin", webUrl: "https://c/sites/F" },
    ],
    [
      { site_id: "s2", site_name: "Mkt", web_url: "https://c/m" },
      { id: "s2", name: "Mkt", webUrl: "https://c/m" },
    ],
    [
      { Id: "s3", Title: "RH", Url: "https://c/rh" },
      { id: "s3", name: "RH", webUrl: "https://c/rh" },
    ],
    [
      { title: "t", url: "u" },
      { id: "uuid-new", name: "t", webUrl: "u" },
    ],
    [{}, { id: "uuid-new", name: "Site sem nome", webUrl: "#" }],
  ])("%o → %o", (raw, site) => {
    expect(readFavoriteSite(raw, () => "uuid-new")).toEqual(site);
  });

  it.each([
    [{ a: 1 }, { a: 1 }],
    [[{ a: 1 }, { b: 2 }], { a: 1 }],
    [[[{ a: 1 }]], { a: 1 }],
    [[], {}],
    ["text", {}],
  ])("unwraps %j to %j", (reply, data) => {
    expect(unwrapUserData(reply)).toEqual(data);
  });

  it("starts from local storage, ignoring what it cannot read", () => {
    const { store, log } = setup({
      [FAVORITE_SITES_KEY]: "{broken",
      [FAVORITE_ITEMS_KEY]: JSON.stringify([item("a"), { name: "no id" }, 7]),
      [NAVIGATION_STATE_KEY]: JSON.stringify({ currentSiteId: "s1", currentFolderId: 9 }),
      [SITE_SHORTCUTS_KEY]: "no",
    });
    expect(store.getSnapshot()).toMatchObject({
      favoriteSites: [],
      favoriteItems: [item("a")],
      navigationState: { currentSiteId: "s1" },
      showFavoriteSites: false,
      lastConnection: null,
      isLoading: false,
      error: null,
    });
    expect(log).toHaveBeenCalledWith("Error reading from localStorage", expect.any(SyntaxError));
    expect(setup().store.getSnapshot().showFavoriteSites).toBe(true);
  });
});

describe("loading at sign-in", () => {
  it("replaces both lists and the navigation state with the service's data", async () => {
    const { store, stored, loads } = setup(
      { [FAVORITE_ITEMS_KEY]: JSON.stringify([item("local")]) },
      () =>
        response(200, [
          {
            last_active: " ",
            last_seen: "2025-05-30T10:00:00Z",
            updated_at: "2025-05-31T00:00:00Z",
            navigation_state: { currentSiteId: "s9", currentDriveId: "d9" },
            favorite_sites: JSON.stringify([{ id: "s1", title: "Fin" }]),
          },
        ]),
    );

    await signIn(store);

    expect(loads).toHaveLength(1);
    expect(store.getSnapshot()).toMatchObject({
      favoriteSites: [{ id: "s1", name: "Fin", webUrl: "#" }],
      favoriteItems: [],
      lastConnection: "2025-05-30T10:00:00Z",
      navigationState: { currentSiteId: "s9", currentDriveId: "d9" },
      error: null,
    });
    expect(stored(FAVORITE_ITEMS_KEY)).toEqual([]);
    expect(stored(FAVORITE_SITES_KEY)).toEqual([{ id: "s1", name: "Fin", webUrl: "#" }]);
    expect(stored(NAVIGATION_STATE_KEY)).toEqual({ currentSiteId: "s9", currentDriveId: "d9" });
  });

  it.each([
    ["a refused reply", () => response(401, { error: "no" })],
    [
      "a transport failure",
      () => {
        throw new Error("offline");
      },
    ],
  ])("after %s shows the load error and keeps the local lists", async (_case, reply) => {
    const { store, saves } = setup(
      { [FAVORITE_ITEMS_KEY]: JSON.stringify([item("local")]) },
      reply,
    );
    await signIn(store);
    expect(store.getSnapshot()).toMatchObject({
      error: "Não foi possível carregar seus dados do app.",
      favoriteItems: [item("local")],
    });
    // Not loaded, so changes stay local.
    store.addFavoriteItem(item("b"));
    await vi.advanceTimersByTimeAsync(1_000);
    expect(saves).toEqual([]);
  });

  it("loads nothing while signed out", async () => {
    const { store, loads } = setup();
    await store.refresh();
    expect(loads).toEqual([]);
  });
});

describe("saving", () => {
  it("keeps changes made before the first load local, and the load replaces them", async () => {
    let answer: (r: ApiResponse) => void = () => undefined;
    const { store, saves, loads } = setup(
      {},
      () =>
        new Promise((resolve) => {
          answer = resolve;
        }),
    );

    store.setSignedIn(true);
    store.addFavoriteItem(item("early"));
    await vi.advanceTimersByTimeAsync(1_000);
    expect(saves).toEqual([]);

    answer(response(200, { favorite_items: [item("cloud")] }));
    await vi.waitFor(() => {
      expect(store.getSnapshot().favoriteItems).toEqual([item("cloud")]);
    });
    expect(loads).toHaveLength(1);
  });

  it("sends one save 800 ms after the last of a burst, carrying all of it", async () => {
    const { store, saves } = setup();
    await signIn(store);

    store.addFavoriteSite({ id: "s1", name: "Fin", webUrl: "https://c/f" });
    await vi.advanceTimersByTimeAsync(500);
    store.addFavoriteItem(item("a"));
    await vi.advanceTimersByTimeAsync(500);
    store.updateNavigationState({ currentSiteId: "s1", currentDriveId: "d1" });
    await vi.advanceTimersByTimeAsync(799);
    expect(saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);

    expect(saves).toEqual([
      {
        navigation_state: { currentSiteId: "s1", currentDriveId: "d1" },
        favorite_sites: [{ id: "s1", name: "Fin", webUrl: "https://c/f" }],
        favorite_items: [item("a")],
      },
    ]);
  });

  it("saves a reorder at once, also before the first load", async () => {
    const { store, saves, stored } = setup({}, () => response(500, {}));
    await signIn(store);

    store.reorderFavoriteItems([item("b"), item("a")]);
    await vi.advanceTimersByTimeAsync(0);

    expect(saves).toEqual([
      { navigation_state: null, favorite_sites: [], favorite_items: [item("b"), item("a")] },
    ]);
    expect(stored(FAVORITE_ITEMS_KEY)).toEqual([item("b"), item("a")]);
  });

  it("sends a pending save before loading again, and stops saving at sign-out", async () => {
    const { store, saves, loads } = setup();
    await signIn(store);

    store.addFavoriteItem(item("a"));
    await store.refresh();
    expect(saves).toHaveLength(1);
    expect(loads).toHaveLength(2);

    store.addFavoriteItem(item("b"));
    store.setSignedIn(false);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(saves).toHaveLength(1);
    expect(store.getSnapshot().favoriteItems.map((i) => i.id)).toEqual(["b"]);
  });

  it("logs a failed save and keeps the local copy", async () => {
    const { store, log, replies } = setup();
    await signIn(store);
    replies.save = () => response(500, {});
    store.addFavoriteItem(item("a"));
    await vi.advanceTimersByTimeAsync(800);
    expect(log).toHaveBeenCalledWith(
      "[Favorites] Failed to sync app data to API",
      expect.any(Error),
    );
    expect(store.isItemFavorite("a")).toBe(true);
  });
});

describe("the operations", () => {
  it("keep one favourite per item and move a re-added site to the end with its new name", async () => {
    const { store, stored } = setup();
    await signIn(store);

    store.addFavoriteItem(item("a", "Plano.docx"));
    store.addFavoriteItem(item("b"));
    store.addFavoriteItem(item("a", "Plano (novo).docx"));
    expect(store.getSnapshot().favoriteItems.map((i) => i.name)).toEqual(["b", "Plano.docx"]);

    expect(store.addFavoriteSite({ id: "s1", name: "Fin", webUrl: "u1" })).toBe(false);
    store.addFavoriteSite({ id: "s2", name: "Mkt", webUrl: "u2" });
    expect(store.addFavoriteSite({ id: "s1", name: "Financeiro", webUrl: "u1" })).toBe(true);
    expect(store.getSnapshot().favoriteSites.map((s) => s.name)).toEqual(["Mkt", "Financeiro"]);

    store.removeFavoriteSite("s2");
    store.removeFavoriteItem("b");
    expect(stored(FAVORITE_SITES_KEY)).toEqual([{ id: "s1", name: "Financeiro", webUrl: "u1" }]);
    expect(stored(FAVORITE_ITEMS_KEY)).toEqual([item("a", "Plano.docx")]);
  });

  it("merge the navigation state and flip the site shortcuts", () => {
    const { store, storage } = setup({
      [NAVIGATION_STATE_KEY]: JSON.stringify({ currentSiteId: "s1", currentFolderId: "f1" }),
    });
    store.updateNavigationState({ currentDriveId: "d2", currentFolderId: undefined });
    expect(JSON.parse(storage.getItem(NAVIGATION_STATE_KEY) ?? "")).toEqual({
      currentSiteId: "s1",
      currentDriveId: "d2",
    });

    store.toggleShowFavoriteSites();
    expect(storage.getItem(SITE_SHORTCUTS_KEY)).toBe("false");
    store.toggleShowFavoriteSites();
    expect(storage.getItem(SITE_SHORTCUTS_KEY)).toBe("true");
  });
});

describe("a load answered after the account changed", () => {
  const A_DATA = {
    favorite_sites: [{ id: "sa", name: "Site de A", webUrl: "ua" }],
    favorite_items: [item("de-a")],
    navigation_state: { currentSiteId: "sa" },
  };
  const B_DATA = { favorite_sites: [{ id: "sb", name: "Site de B", webUrl: "ub" }] };

  /** A signs in; A's load waits for `answer`, which gives A's data or fails. */
  function aLoading() {
    const { store, saves, replies, stored } = setup();
    let answer: (fails: boolean) => void = () => undefined;
    replies.load = () =>
      new Promise<ApiResponse>((resolve) => {
        answer = (fails) => {
          resolve(fails ? response(500, {}) : response(200, A_DATA));
        };
      });
    store.setSignedIn(true);
    return {
      store,
      saves,
      replies,
      stored,
      answer: (fails: boolean) => {
        answer(fails);
      },
    };
  }

  it.each<[string, boolean, boolean]>([
    ["A's data after A signed out", false, false],
    ["A's failure after A signed out", true, false],
    ["A's data after B signed in and loaded", false, true],
    ["A's failure after B signed in and loaded", true, true],
  ])("%s changes nothing", async (_case, fails, bSignsIn) => {
    const { store, saves, replies, stored, answer } = aLoading();
    store.setSignedIn(false);
    if (bSignsIn) {
      replies.load = () => response(200, B_DATA);
      await signIn(store);
    }
    const before = store.getSnapshot();
    const storedSites = stored(FAVORITE_SITES_KEY);
    answer(fails);
    await vi.advanceTimersByTimeAsync(0);

    expect(store.getSnapshot()).toBe(before);
    expect(stored(FAVORITE_SITES_KEY)).toEqual(storedSites);
    expect(stored(FAVORITE_ITEMS_KEY)).not.toEqual([item("de-a")]);
    expect(stored(NAVIGATION_STATE_KEY)).toBeNull();
    expect(store.getSnapshot()).toMatchObject({ isLoading: false, error: null });
    // B's next change saves B's own favourites; signed out, nothing is saved.
    store.addFavoriteItem(item("de-b"));
    await vi.advanceTimersByTimeAsync(800);
    expect(saves).toEqual(
      bSignsIn
        ? [
            {
              navigation_state: null,
              favorite_sites: [{ id: "sb", name: "Site de B", webUrl: "ub" }],
              favorite_items: [item("de-b")],
            },
          ]
        : [],
    );
  });

  it("A's data after B signed in leaves B's load to apply when it answers", async () => {
    const { store, replies, answer } = aLoading();
    store.setSignedIn(false);
    let answerB: () => void = () => undefined;
    replies.load = () =>
      new Promise<ApiResponse>((resolve) => {
        answerB = () => {
          resolve(response(200, B_DATA));
        };
      });
    store.setSignedIn(true);
    answer(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getSnapshot()).toMatchObject({ favoriteSites: [], isLoading: true });
    answerB();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getSnapshot()).toMatchObject({
      favoriteSites: [{ id: "sb", name: "Site de B", webUrl: "ub" }],
      isLoading: false,
    });
  });
});
