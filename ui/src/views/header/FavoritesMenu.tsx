// The favourites button and the drop-down of favourite sites it opens on hover.
import { Star } from "lucide-react";
import type { FavoriteSite } from "../../lib/favorites";

export interface FavoritesMenuProps {
  sites: readonly FavoriteSite[];
  dropdownShown: boolean;
  onPointerEnter: () => void;
  onPointerLeave: () => void;
  onOpenPanel: () => void;
  onConnect: (site: FavoriteSite) => void;
}

export function FavoritesMenu({
  sites,
  dropdownShown,
  onPointerEnter,
  onPointerLeave,
  onOpenPanel,
  onConnect,
}: FavoritesMenuProps) {
  return (
    <div className="header-menu-area" onMouseEnter={onPointerEnter} onMouseLeave={onPointerLeave}>
      <button
        type="button"
        className="header-icon-button"
        title="Favoritos"
        aria-label="Favoritos"
        onClick={onOpenPanel}
      >
        <Star aria-hidden="true" size={18} />
      </button>
      {dropdownShown && (
        <div className="header-dropdown favorites-dropdown" role="region" aria-label="Favoritos">
          <h3>Favoritos</h3>
          {sites.length === 0 ? (
            <p className="header-empty">Nenhum site favorito ainda.</p>
          ) : (
            <ul>
              {sites.map((site) => {
                const label = site.name || site.webUrl || site.id;
                return (
                  <li key={site.id}>
                    <button
                      type="button"
                      title={label}
                      onClick={() => {
                        onConnect(site);
                      }}
                    >
                      {label}
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
          <button type="button" className="header-dropdown-footer" onClick={onOpenPanel}>
            Ver todos os favoritos
          </button>
        </div>
      )}
    </div>
  );
}
