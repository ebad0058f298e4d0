// The floating panel of favourite folders and files: open, remove and, while
// the feature is on, put them in order by dragging or sort them by name.
import { useCallback, useEffect, useState, type MouseEvent } from "react";
import { FileText, Folder, RefreshCw, X } from "lucide-react";
import { Button } from "../../components/ui/button";
import type { FavoriteItem, FavoriteSite } from "../../lib/favorites";
import type { DriveSummary, LibraryEntry } from "../../lib/graph";
import { useFavorites } from "../../services/favorites";
import { isFeatureOn } from "../../services/settings";
import { EntryMenu } from "../../components/EntryMenu";
import { FavoriteSection } from "./FavoriteSection";
import { splitSections, withSection, type SectionName } from "./order";
import "./favorites.css";

/** The library the document actions are told a favourite comes from. */
export const FAVORITES_LIBRARY: DriveSummary = { id: "favorites", name: "Favorites" };

/** What a document action takes: the item and the library it is reached through. */
export interface DocumentTarget {
  library: DriveSummary;
  document: LibraryEntry;
}

export interface FavoritesPanelProps {
  open: boolean;
  onClose: () => void;
  favoriteSites: readonly FavoriteSite[];
  /** Without it, the favourites store's list. */
  favoriteItems?: readonly FavoriteItem[];
  onConnectFavoriteSite: (id: string) => Promise<void>;
  onRemoveFavoriteSite: (id: string) => void;
  onRemoveFavoriteItem: (id: string) => void;
  /** Opens a favourite folder in the library browser; without it folders open on the web. */
  onNavigateToFolder?: (entry: LibraryEntry) => Promise<void>;
  activeSiteId: string | null;
  /** The document actions' open in the desktop application. */
  onOpenInApp?: (target: DocumentTarget) => void | Promise<void>;
  /** The document actions' open on the web. */
  onOpenInWeb?: (target: DocumentTarget) => void | Promise<void>;
}

export function FavoritesPanel(props: FavoritesPanelProps) {
  if (!props.open) return null;
  return <OpenFavoritesPanel {...props} />;
}

/** `action` for one favourite, its failure written to the console; none without an action. */
function logged(
  action: ((item: FavoriteItem) => void | Promise<void>) | undefined,
  failure: string,
): ((item: FavoriteItem) => void) | undefined {
  if (action === undefined) return undefined;
  return (item) => {
    Promise.resolve(action(item)).catch((error: unknown) => {
      console.error(`[Favorites] ${failure}`, error);
    });
  };
}

interface Menu {
  item: FavoriteItem;
  x: number;
  y: number;
}

/** Mounted at each opening: it refreshes the store then, and its message starts clear. */
function OpenFavoritesPanel({
  onClose,
  favoriteItems,
  onRemoveFavoriteItem,
  onNavigateToFolder,
  onOpenInApp,
  onOpenInWeb,
}: FavoritesPanelProps) {
  const favorites = useFavorites();
  const { refresh, isLoading, reorderFavoriteItems } = favorites;
  const items = favoriteItems ?? favorites.favoriteItems;
  const [message, setMessage] = useState<string | null>(null);
  const [menu, setMenu] = useState<Menu | null>(null);
  const reorderable = isFeatureOn("ORDEM_FAVORITOS");

  const reload = useCallback(() => {
    refresh().catch((error: unknown) => {
      console.error("[Favorites] Failed to refresh favorites", error);
    });
  }, [refresh]);
  useEffect(reload, [reload]);

  const { folders, files } = splitSections(items);
  const reorder = (name: SectionName) => (entries: FavoriteItem[]) => {
    reorderFavoriteItems(withSection(items, name, entries));
  };

  const asDocument = (action: ((target: DocumentTarget) => void | Promise<void>) | undefined) =>
    action && ((item: FavoriteItem) => action({ library: FAVORITES_LIBRARY, document: item }));
  const openInApp = logged(asDocument(onOpenInApp), "Failed to open favorite");
  const openInWeb = logged(asDocument(onOpenInWeb), "Failed to open favorite");
  const navigate = logged(onNavigateToFolder, "Failed to open favorite folder");

  const open = (item: FavoriteItem) => {
    if (item.kind === "folder") (navigate ?? openInWeb)?.(item);
    else openInApp?.(item);
  };
  const remove = (item: FavoriteItem) => {
    onRemoveFavoriteItem(item.id);
    setMessage("Item removido dos favoritos.");
  };
  const showMenu = (item: FavoriteItem, event: MouseEvent) => {
    setMenu({ item, x: event.clientX, y: event.clientY });
  };
  const closeMenu = useCallback(() => {
    setMenu(null);
  }, []);

  const sectionProps = { reorderable, onOpen: open, onRemove: remove, onMenu: showMenu };
  const menuItem = menu?.item;
  const openInAppFromMenu =
    menuItem?.kind === "folder" && navigate !== undefined ? navigate : openInApp;

  return (
    <>
      <div className="favorites-backdrop" aria-hidden="true" onClick={onClose} />
      <aside className="favorites-panel" aria-label="Favoritos" aria-busy={isLoading}>
        <div className="favorites-header">
          <h2>
            Favoritos
            {isLoading && <span className="spinner favorites-spinner" aria-hidden="true" />}
          </h2>
          <Button
            variant="ghost"
            size="icon"
            title="Atualizar favoritos"
            aria-label="Atualizar favoritos"
            onClick={reload}
          >
            <RefreshCw aria-hidden="true" size={16} />
          </Button>
          <Button variant="ghost" size="icon" aria-label="Fechar" onClick={onClose}>
            <X aria-hidden="true" size={16} />
          </Button>
        </div>
        <div className="favorites-body">
          {message !== null && (
            <p className="favorites-message feedback-success" role="status">
              {message}
            </p>
          )}
          <FavoriteSection
            {...sectionProps}
            title="Pastas Favoritas"
            shortTitle="Pastas"
            icon={<Folder aria-hidden="true" size={16} />}
            emptyText="Nenhuma pasta favorita."
            entries={folders}
            onReorder={reorder("folders")}
          />
          <FavoriteSection
            {...sectionProps}
            title="Arquivos Favoritos"
            shortTitle="Arquivos"
            icon={<FileText aria-hidden="true" size={16} />}
            emptyText="Nenhum arquivo favorito."
            entries={files}
            onReorder={reorder("files")}
          />
        </div>
      </aside>
      {menu !== null && menuItem !== undefined && (
        <EntryMenu
          x={menu.x}
          y={menu.y}
          label={menuItem.name}
          onClose={closeMenu}
          items={[
            {
              label: "Abrir no App",
              disabled: openInAppFromMenu === undefined,
              onSelect: () => openInAppFromMenu?.(menuItem),
            },
            {
              label: "Abrir na Web",
              disabled: openInWeb === undefined,
              onSelect: () => openInWeb?.(menuItem),
            },
            {
              label: "Remover dos Favoritos",
              onSelect: () => {
                remove(menuItem);
              },
            },
          ]}
        />
      )}
    </>
  );
}
