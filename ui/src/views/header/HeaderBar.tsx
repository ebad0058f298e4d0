// The bar above the library: sidebar toggle, logo, search with its filters,
// favourite-site shortcuts, the favourites drop-down, notifications, settings
// and the account menu. The search values and panels belong to the root.
import { PanelLeftClose, PanelLeftOpen, Settings } from "lucide-react";
import { useState } from "react";
import { Logo } from "../../components/Logo";
import type { FavoriteSite } from "../../lib/favorites";
import { useFavorites } from "../../services/favorites";
import { useNotifications } from "../../services/notifications";
import { AccountMenu } from "./AccountMenu";
import { FavoritesMenu } from "./FavoritesMenu";
import { NotificationsMenu } from "./NotificationsMenu";
import { SearchBox } from "./SearchBox";
import { useHoverMenus } from "./useHoverMenus";
import "./header.css";

export interface HeaderBarProps {
  onToggleSidebar: () => void;
  sidebarCollapsed: boolean;
  onOpenSettings: () => void;
  onOpenFavorites: () => void;
  /** The favourites panel is open: the drop-down then never shows. */
  favoritesOpen?: boolean;
  showSiteShortcuts: boolean;
  favoriteSites: readonly FavoriteSite[];
  onConnectFavoriteSite: (id: string) => Promise<void>;
  searchQuery: string;
  onSearchQueryChange: (text: string) => void;
  filterType: string;
  onFilterTypeChange: (type: string) => void;
  searchScope: string;
  onSearchScopeChange: (scope: string) => void;
}

const CONNECT_FAILED = "Não foi possível conectar ao site selecionado.";

export function HeaderBar({
  onToggleSidebar,
  sidebarCollapsed,
  onOpenSettings,
  onOpenFavorites,
  favoritesOpen = false,
  showSiteShortcuts,
  favoriteSites,
  onConnectFavoriteSite,
  searchQuery,
  onSearchQueryChange,
  filterType,
  onFilterTypeChange,
  searchScope,
  onSearchScopeChange,
}: HeaderBarProps) {
  const store = useFavorites();
  const notifications = useNotifications();
  const menus = useHoverMenus();
  const [filtersOpen, setFiltersOpen] = useState(false);
  const [accountOpen, setAccountOpen] = useState(false);

  const sites = favoriteSites.length > 0 ? favoriteSites : store.favoriteSites;

  const connect = (site: FavoriteSite) => {
    onConnectFavoriteSite(site.id).catch((error: unknown) => {
      const message = error instanceof Error ? error.message : "";
      notifications.addNotification("Falha ao conectar", message || CONNECT_FAILED, "error");
    });
  };
  // A click on the layer over the window, or in the search field above it, closes both.
  const closeMenus = () => {
    setFiltersOpen(false);
    setAccountOpen(false);
  };
  const openFavoritesPanel = () => {
    menus.favorites.close();
    onOpenFavorites();
  };

  return (
    <header className="brv-header">
      <button
        type="button"
        className="header-icon-button"
        aria-label="Alternar barra lateral"
        aria-expanded={!sidebarCollapsed}
        onClick={onToggleSidebar}
      >
        {sidebarCollapsed ? (
          <PanelLeftOpen aria-hidden="true" size={18} />
        ) : (
          <PanelLeftClose aria-hidden="true" size={18} />
        )}
      </button>
      <div className="header-brand">
        <Logo className="header-logo" alt="Logo Brivanta" fallback="none" />
        <span>Brivanta</span>
      </div>
      <SearchBox
        query={searchQuery}
        onQueryChange={onSearchQueryChange}
        scope={searchScope}
        onScopeChange={onSearchScopeChange}
        type={filterType}
        onTypeChange={onFilterTypeChange}
        panelOpen={filtersOpen}
        onTogglePanel={() => {
          setFiltersOpen((open) => !open);
        }}
        onFieldPress={closeMenus}
      />
      {showSiteShortcuts && sites.length > 0 && (
        <nav className="header-site-shortcuts" aria-label="Sites favoritos">
          {sites.map((site) => (
            <button
              key={site.id}
              type="button"
              title={site.name || site.webUrl}
              onClick={() => {
                connect(site);
              }}
            >
              {site.name || "Site"}
            </button>
          ))}
        </nav>
      )}
      <div className="header-actions">
        <FavoritesMenu
          sites={sites}
          dropdownShown={menus.favoritesOpen && !favoritesOpen}
          onPointerEnter={menus.favorites.enter}
          onPointerLeave={menus.favorites.leave}
          onOpenPanel={openFavoritesPanel}
          onConnect={(site) => {
            menus.favorites.close();
            connect(site);
          }}
        />
        <NotificationsMenu
          open={menus.notificationsOpen}
          onPointerEnter={menus.notifications.enter}
          onPointerLeave={menus.notifications.leave}
          onButtonClick={menus.notifications.click}
          onPressOutside={menus.notifications.close}
        />
        <button
          type="button"
          className="header-icon-button"
          aria-label="Configurações"
          onClick={() => {
            menus.favorites.yieldTo();
            onOpenSettings();
          }}
        >
          <Settings aria-hidden="true" size={18} />
        </button>
        <AccountMenu
          open={accountOpen}
          onToggle={() => {
            setAccountOpen((open) => !open);
          }}
        />
      </div>
      {(filtersOpen || accountOpen) && (
        <div className="header-layer" aria-hidden="true" onClick={closeMenus} />
      )}
    </header>
  );
}
