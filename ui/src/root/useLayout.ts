// What the main layout shows around the content: the drawers, the sidebar and
// its order, the what's-new trigger, the answer to the update offer, the
// selection count and the site field of the connect screen.
import { useCallback, useState } from "react";
import { nextLibrarySort, type LibrarySort } from "../lib/sites";

export function useLayout() {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [favoritesOpen, setFavoritesOpen] = useState(false);
  const [whatsNewTrigger, setWhatsNewTrigger] = useState(0);
  // Held here rather than in the update dialog, which goes with the main layout whenever the
  // window passes through another screen.
  const [updateDeclined, setUpdateDeclined] = useState(false);
  const [sidebarCollapsed, setSidebarCollapsed] = useState(false);
  const [librarySort, setLibrarySort] = useState<LibrarySort>("none");
  const [selectionCount, setSelectionCount] = useState(0);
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
    selectionCount,
    setSelectionCount,
    siteInput,
    setSiteInput,
  };
}
