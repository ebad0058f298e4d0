// The bar above the library: sidebar toggle, favourite-site shortcuts, search
// and the buttons of the favourites and settings panels. A later change gives
// it its full form; the root already hands it everything it will need.
import { Menu, Search, Settings, Star } from "lucide-react";
import { Button } from "../components/ui/button";
import type { FavoriteSite } from "../lib/favorites";
import { logFailure } from "../services/log";

export interface HeaderBarProps {
  onToggleSidebar: () => void;
  sidebarCollapsed: boolean;
  onOpenSettings: () => void;
  onOpenFavorites: () => void;
  favoritesOpen: boolean;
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

export function HeaderBar({
  onToggleSidebar,
  sidebarCollapsed,
  onOpenSettings,
  onOpenFavorites,
  favoritesOpen,
  showSiteShortcuts,
  favoriteSites,
  onConnectFavoriteSite,
  searchQuery,
  onSearchQueryChange,
}: HeaderBarProps) {
  return (
    <header className="header-bar">
      <Button
        variant="ghost"
        size="icon"
        aria-label="Alternar barra lateral"
        aria-expanded={!sidebarCollapsed}
        onClick={onToggleSidebar}
      >
        <Menu aria-hidden="true" size={18} />
      </Button>
      <span className="brand">Brivanta</span>
      {showSiteShortcuts && favoriteSites.length > 0 && (
        <nav className="site-shortcuts" aria-label="Sites favoritos">
          {favoriteSites.map((site) => (
            <Button
              key={site.id}
              variant="ghost"
              size="sm"
              onClick={() => {
                onConnectFavoriteSite(site.id).catch((error: unknown) => {
                  logFailure("Falha ao conectar o site favorito", error);
                });
              }}
            >
              {site.name}
            </Button>
          ))}
        </nav>
      )}
      <label className="header-search">
        <Search aria-hidden="true" size={16} />
        <span className="sr-only">Pesquisar</span>
        <input
          type="search"
          placeholder="Pesquisar"
          value={searchQuery}
          onChange={(e) => {
            onSearchQueryChange(e.target.value);
          }}
        />
      </label>
      <Button
        variant="ghost"
        size="icon"
        aria-label="Favoritos"
        aria-pressed={favoritesOpen}
        onClick={onOpenFavorites}
      >
        <Star aria-hidden="true" size={18} />
      </Button>
      <Button variant="ghost" size="icon" aria-label="Configurações" onClick={onOpenSettings}>
        <Settings aria-hidden="true" size={18} />
      </Button>
    </header>
  );
}
