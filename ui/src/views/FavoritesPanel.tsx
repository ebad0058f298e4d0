// The favourite sites and items. A later change gives it reordering and
// removal; the root already hands it every operation.
import { Folder, Globe, X } from "lucide-react";
import { Button } from "../components/ui/button";
import type { FavoriteItem, FavoriteSite } from "../lib/favorites";
import type { LibraryEntry } from "../lib/graph";
import { logFailure } from "../services/log";

export interface FavoritesPanelProps {
  open: boolean;
  onClose: () => void;
  favoriteSites: readonly FavoriteSite[];
  favoriteItems: readonly FavoriteItem[];
  onConnectFavoriteSite: (id: string) => Promise<void>;
  onRemoveFavoriteSite: (id: string) => void;
  onRemoveFavoriteItem: (id: string) => void;
  onNavigateToFolder: (entry: LibraryEntry) => Promise<void>;
  activeSiteId: string | null;
}

export function FavoritesPanel({
  open,
  onClose,
  favoriteSites,
  favoriteItems,
  onConnectFavoriteSite,
  onNavigateToFolder,
  activeSiteId,
}: FavoritesPanelProps) {
  if (!open) return null;
  return (
    <aside className="panel favorites-panel" aria-label="Favoritos">
      <div className="panel-heading">
        <h2>Favoritos</h2>
        <Button variant="ghost" size="icon" aria-label="Fechar" onClick={onClose}>
          <X aria-hidden="true" size={16} />
        </Button>
      </div>
      <ul className="panel-list">
        {favoriteSites.map((site) => (
          <li key={site.id}>
            <button
              type="button"
              aria-current={site.id === activeSiteId ? "true" : undefined}
              onClick={() => {
                onConnectFavoriteSite(site.id).catch((error: unknown) => {
                  logFailure("Falha ao conectar o site favorito", error);
                });
              }}
            >
              <Globe aria-hidden="true" size={16} />
              {site.name}
            </button>
          </li>
        ))}
        {favoriteItems
          .filter((item) => item.kind === "folder")
          .map((item) => (
            <li key={item.id}>
              <button
                type="button"
                onClick={() => {
                  void onNavigateToFolder(item);
                }}
              >
                <Folder aria-hidden="true" size={16} />
                {item.name}
              </button>
            </li>
          ))}
      </ul>
    </aside>
  );
}
