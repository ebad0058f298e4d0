// Keeping AppState: the whole set carries the site, the library and the
// sidebar, so one write covers each of their changes.
import { useEffect } from "react";
import type { AppState } from "../lib/appState";
import type { SiteInfo } from "../lib/graph";
import type { LocalSettings } from "../lib/settings";
import { saveAppState } from "../services/settings";

/** The AppState fields that name a site. */
function siteFields(site: SiteInfo): AppState {
  return {
    lastActiveSiteId: site.id,
    lastActiveSiteName: site.name,
    ...(site.webUrl !== undefined ? { lastActiveSiteUrl: site.webUrl } : {}),
  };
}

export function useAppStateWriter(
  activeSite: SiteInfo | null,
  selectedLibraryId: string | null,
  sidebarCollapsed: boolean,
  settings: LocalSettings,
): void {
  const { theme, language, openPreference, defaultViewMode } = settings;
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
}
