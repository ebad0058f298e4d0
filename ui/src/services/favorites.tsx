// FavoritesProvider and useFavorites: the favourites store of this window.
import { createContext, use, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import type { ReactNode } from "react";
import { newId } from "../lib/ids";
import {
  FavoritesStore,
  type FavoriteItem,
  type FavoriteSite,
  type FavoritesState,
  type NavigationState,
} from "../lib/favorites";
import { useApi } from "./api";
import { useAuth } from "./auth";

export interface FavoritesValue extends FavoritesState {
  /** True when a favourite with that id existed already (it moves to the end). */
  addFavoriteSite: (site: FavoriteSite) => boolean;
  removeFavoriteSite: (id: string) => void;
  addFavoriteItem: (item: FavoriteItem) => void;
  removeFavoriteItem: (id: string) => void;
  reorderFavoriteItems: (items: readonly FavoriteItem[]) => void;
  isItemFavorite: (id: string) => boolean;
  updateNavigationState: (partial: NavigationState) => void;
  toggleShowFavoriteSites: () => void;
  refresh: () => Promise<void>;
}

const FavoritesContext = createContext<FavoritesValue | null>(null);

export function FavoritesProvider({ children }: { children: ReactNode }) {
  const { isAuthenticated } = useAuth();
  const { callApi } = useApi();
  // callApi follows the session's acquireToken, which lives as long as the session provider.
  const [store] = useState(
    () =>
      new FavoritesStore({
        storage: window.localStorage,
        callApi,
        log: (message, error) => {
          console.error(message, error);
        },
        newId,
      }),
  );
  useEffect(() => {
    store.setSignedIn(isAuthenticated);
  }, [store, isAuthenticated]);
  useEffect(
    () => () => {
      store.dispose();
    },
    [store],
  );
  const state = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const value = useMemo<FavoritesValue>(
    () => ({
      ...state,
      addFavoriteSite: store.addFavoriteSite,
      removeFavoriteSite: store.removeFavoriteSite,
      addFavoriteItem: store.addFavoriteItem,
      removeFavoriteItem: store.removeFavoriteItem,
      reorderFavoriteItems: store.reorderFavoriteItems,
      isItemFavorite: store.isItemFavorite,
      updateNavigationState: store.updateNavigationState,
      toggleShowFavoriteSites: store.toggleShowFavoriteSites,
      refresh: store.refresh,
    }),
    [state, store],
  );
  return <FavoritesContext value={value}>{children}</FavoritesContext>;
}

export function useFavorites(): FavoritesValue {
  const value = use(FavoritesContext);
  if (value === null) throw new Error("useFavorites must be used within a FavoritesProvider");
  return value;
}
