// What the main layout shows around the content: the drawers, the sidebar and
// its order, the what's-new trigger, the answer to the update offer, the
// selection (whether anything is selected) and the site field of the connect screen.
import { useCallback, useState } from "react";
import { nextLibrarySort, type LibrarySort } from "../lib/sites";

/**
 * Whether the browser has anything selected, read by what the layout keeps clear of the
 * selection bar: held outside the layout's state, so that a change draws again only its readers
 * (through `useSyncExternalStore`), not the whole layout with the browser in it.
 */
export interface SelectionShown {
  get: () => boolean;
  subscribe: (listener: () => void) => () => void;
}

function selectionShown(): SelectionShown & { set: (shown: boolean) => void } {
  let shown = false;
  const listeners = new Set<() => void>();
  return {
    get: () => shown,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    set: (next) => {
      if (next === shown) return;
      shown = next;
      for (const listener of listeners) listener();
    },
  };
}

export function useLayout() {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [favoritesOpen, setFavoritesOpen] = useState(false);
  const [whatsNewTrigger, setWhatsNewTrigger] = useState(0);
  // Held here rather than in the update dialog, which goes with the main layout whenever the
  // window passes through another screen.
  const [updateDeclined, setUpdateDeclined] = useState(false);
  const [sidebarCollapsed, setSidebarCollapsed] = useState(false);
  const [librarySort, setLibrarySort] = useState<LibrarySort>("none");
  const [selection] = useState(selectionShown);
  const [siteInput, setSiteInput] = useState("");

  return {
    settingsOpen,
    openSettings: useCallback(() => {
      setSettingsOpen(true);
    }, []),
    closeSettings: useCallback(() => {
      setSettingsOpen(false);
    }, []),
    favoritesOpen,
    openFavorites: useCallback(() => {
      setFavoritesOpen(true);
    }, []),
    closeFavorites: useCallback(() => {
      setFavoritesOpen(false);
    }, []),
    whatsNewTrigger,
    showWhatsNew: () => {
      setWhatsNewTrigger((n) => n + 1);
    },
    updateDeclined,
    declineUpdate: useCallback(() => {
      setUpdateDeclined(true);
    }, []),
    sidebarCollapsed,
    setSidebarCollapsed,
    toggleSidebar: () => {
      setSidebarCollapsed((collapsed) => !collapsed);
    },
    librarySort,
    cycleLibrarySort: () => {
      setLibrarySort(nextLibrarySort);
    },
    selectionShown: selection as SelectionShown,
    setSelectionCount: useCallback(
      (count: number) => {
        selection.set(count > 0);
      },
      [selection],
    ),
    siteInput,
    setSiteInput,
  };
}
