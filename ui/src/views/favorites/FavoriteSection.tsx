// One section of the favourites panel: its heading with count and sort
// button, and its entries, which can be dragged by their handles.
import {
  useEffect,
  useId,
  useRef,
  type KeyboardEvent,
  type MouseEvent,
  type ReactNode,
} from "react";
import {
  ArrowDownAZ,
  ArrowDownZA,
  File,
  FileSpreadsheet,
  FileText,
  Folder,
  GripVertical,
  Image,
  Trash2,
  Video,
  type LucideIcon,
} from "lucide-react";
import type { FavoriteItem } from "../../lib/favorites";
import {
  favoriteIconKind,
  moveEntry,
  nextSortDirection,
  sectionOrder,
  sortedSection,
  type FavoriteIconKind,
} from "./order";
import { useRowDrag } from "./useRowDrag";

const ICONS: Readonly<Record<FavoriteIconKind, LucideIcon>> = {
  folder: Folder,
  image: Image,
  spreadsheet: FileSpreadsheet,
  video: Video,
  word: FileText,
  file: File,
};

export interface FavoriteSectionProps {
  title: string;
  /** "Pastas" or "Arquivos", as the sort button's tooltip names the section. */
  shortTitle: string;
  icon: ReactNode;
  emptyText: string;
  entries: readonly FavoriteItem[];
  reorderable: boolean;
  onReorder: (entries: FavoriteItem[]) => void;
  onOpen: (item: FavoriteItem) => void;
  onRemove: (item: FavoriteItem) => void;
  onMenu: (item: FavoriteItem, event: MouseEvent) => void;
}

function SortButton({
  shortTitle,
  entries,
  onSort,
}: {
  shortTitle: string;
  entries: readonly FavoriteItem[];
  onSort: (entries: FavoriteItem[]) => void;
}) {
  const order = sectionOrder(entries);
  const tooltip =
    order === "asc"
      ? `${shortTitle} em ordem A-Z. Clique para inverter para Z-A.`
      : order === "desc"
        ? `${shortTitle} em ordem Z-A. Clique para inverter para A-Z.`
        : `${shortTitle} em ordem manual. Clique para ordenar de A-Z.`;
  const Icon = order === "desc" ? ArrowDownZA : ArrowDownAZ;
  return (
    <button
      type="button"
      className="favorites-sort"
      title={tooltip}
      aria-label={tooltip}
      onClick={() => {
        onSort(sortedSection(entries, nextSortDirection(order)));
      }}
    >
      <Icon aria-hidden="true" size={14} />
      {order === "desc" ? "Z-A" : "A-Z"}
    </button>
  );
}

export function FavoriteSection({
  title,
  shortTitle,
  icon,
  emptyText,
  entries,
  reorderable,
  onReorder,
  onOpen,
  onRemove,
  onMenu,
}: FavoriteSectionProps) {
  const headingId = useId();
  const ids = entries.map((entry) => entry.id);
  const moveTo = (id: string, to: number) => {
    const from = entries.findIndex((entry) => entry.id === id);
    if (from < 0 || to < 0 || to >= entries.length || to === from) return;
    onReorder(moveEntry(entries, from, to));
  };
  const drag = useRowDrag(ids, moveTo);

  // A handle moved with the keyboard keeps the focus where its row went.
  const refocus = useRef<string | null>(null);
  const list = useRef<HTMLUListElement>(null);
  useEffect(() => {
    const id = refocus.current;
    if (id === null) return;
    refocus.current = null;
    const rows = list.current?.querySelectorAll<HTMLElement>("[data-entry-id]") ?? [];
    const row = [...rows].find((element) => element.dataset.entryId === id);
    row?.querySelector<HTMLElement>(".favorites-handle")?.focus();
  });
  const moveByKey = (item: FavoriteItem, index: number, event: KeyboardEvent) => {
    const step = event.key === "ArrowUp" ? -1 : event.key === "ArrowDown" ? 1 : 0;
    if (step === 0) return;
    event.preventDefault();
    refocus.current = item.id;
    moveTo(item.id, index + step);
  };

  return (
    <section className="favorites-section" aria-labelledby={headingId}>
      <div className="favorites-section-heading">
        <h3 id={headingId}>
          {icon}
          {title}
          <span className="favorites-count">{entries.length}</span>
        </h3>
        {reorderable && entries.length > 1 && (
          <SortButton shortTitle={shortTitle} entries={entries} onSort={onReorder} />
        )}
      </div>
      {entries.length === 0 ? (
        <p className="favorites-empty">{emptyText}</p>
      ) : (
        <ul ref={list} className="favorites-list" data-dragging={drag.draggingId !== null}>
          {entries.map((item, index) => {
            const Icon = ICONS[favoriteIconKind(item)];
            const typeId = `${headingId}-${String(index)}`;
            return (
              <li
                key={item.id}
                ref={drag.rowRef(item.id)}
                data-entry-id={item.id}
                className="favorites-entry"
                data-dragged={drag.draggingId === item.id}
                style={drag.rowStyle(item.id, index)}
                onClick={() => {
                  onOpen(item);
                }}
                onContextMenu={(event) => {
                  event.preventDefault();
                  onMenu(item, event);
                }}
              >
                {reorderable && (
                  <button
                    type="button"
                    className="favorites-handle"
                    title="Arrastar para reordenar"
                    aria-label={`Arrastar ${item.name} para reordenar`}
                    onPointerDown={(event) => {
                      drag.startDrag(item.id, event);
                    }}
                    onClick={(event) => {
                      event.stopPropagation();
                    }}
                    onKeyDown={(event) => {
                      moveByKey(item, index, event);
                    }}
                  >
                    <GripVertical aria-hidden="true" size={16} />
                  </button>
                )}
                <button
                  type="button"
                  className="favorites-open"
                  aria-label={item.name}
                  aria-describedby={typeId}
                >
                  <Icon
                    aria-hidden="true"
                    size={18}
                    className="favorites-icon"
                    data-icon={favoriteIconKind(item)}
                  />
                  <span className="favorites-text">
                    <span className="favorites-name">{item.name}</span>
                    <span id={typeId} className="favorites-type">
                      {item.kind === "folder" ? "Pasta" : "Arquivo"}
                    </span>
                  </span>
                </button>
                <button
                  type="button"
                  className="favorites-remove"
                  title="Remover dos favoritos"
                  aria-label="Remover dos favoritos"
                  onClick={(event) => {
                    event.stopPropagation();
                    onRemove(item);
                  }}
                >
                  <Trash2 aria-hidden="true" size={16} />
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
