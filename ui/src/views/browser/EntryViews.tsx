// The entries of the folder as a list with a sortable header row, or as a
// grid of cards after a sort bar; each entry with its checkbox, row buttons
// and menus.
import { EllipsisVertical, ExternalLink, MonitorUp } from "lucide-react";
import type { KeyboardEvent, MouseEvent } from "react";
import { fileIcon } from "../../components/fileIcon";
import type { LibraryEntry } from "../../lib/graph";
import { isFolderEntry } from "../../lib/items";
import { sortMarker, type SortKey, type SortState } from "./entries";
import type { MenuPlace } from "./entryMenus";

const SORT_LABELS: readonly { key: SortKey; label: string; hint: string }[] = [
  { key: "name", label: "Nome", hint: "Ordenar por nome" },
  { key: "modified", label: "Modificado", hint: "Ordenar por modificação" },
  { key: "size", label: "Tamanho", hint: "Ordenar por tamanho" },
];

/** What the browser does with the pointer and keys on an entry. */
export interface EntryHandlers {
  isSelected: (id: string) => boolean;
  menuOpenId: string | null;
  /** A click on the entry itself, not on a button inside it. */
  onEntryClick: (entry: LibraryEntry, event: MouseEvent) => void;
  onCheckbox: (entry: LibraryEntry, event: MouseEvent) => void;
  /** Double click and Enter. */
  onOpen: (entry: LibraryEntry) => void;
  onMenu: (entry: LibraryEntry, place: MenuPlace, x: number, y: number) => void;
  onOpenInApp: (entry: LibraryEntry) => void;
  onOpenInWeb: (entry: LibraryEntry) => void;
  onPointerOver: (entry: LibraryEntry, x: number, y: number) => void;
  onPointerLeave: (entry: LibraryEntry) => void;
}

interface ViewProps {
  entries: readonly LibraryEntry[];
  sort: SortState;
  onSort: (key: SortKey) => void;
  handlers: EntryHandlers;
}

function iconKind(entry: LibraryEntry): string {
  return isFolderEntry(entry) ? "folder" : entry.kind;
}

function SortButton({
  sortKey,
  sort,
  onSort,
}: {
  sortKey: SortKey;
  sort: SortState;
  onSort: (key: SortKey) => void;
}) {
  const labels = SORT_LABELS.find((s) => s.key === sortKey) ?? SORT_LABELS[0];
  return (
    <button
      type="button"
      className="sort-button"
      aria-label={labels?.hint}
      title={labels?.hint}
      aria-pressed={sort.key === sortKey}
      onClick={() => {
        onSort(sortKey);
      }}
    >
      {labels?.label}
      {sortMarker(sort, sortKey)}
    </button>
  );
}

function EntryName({ entry, handlers }: { entry: LibraryEntry; handlers: EntryHandlers }) {
  return (
    <button
      type="button"
      className="entry-name"
      data-kind={isFolderEntry(entry) ? "folder" : "file"}
      title={entry.name}
      onKeyDown={(event: KeyboardEvent) => {
        if (event.key !== "Enter") return;
        event.preventDefault();
        handlers.onOpen(entry);
      }}
    >
      {entry.name}
    </button>
  );
}

function EntryCheckbox({ entry, handlers }: { entry: LibraryEntry; handlers: EntryHandlers }) {
  const selected = handlers.isSelected(entry.id);
  return (
    <input
      type="checkbox"
      className="entry-check"
      checked={selected}
      aria-label={selected ? "Desselecionar item" : "Selecionar item"}
      title={selected ? "Desselecionar item" : "Selecionar item"}
      onChange={() => undefined}
      onClick={(event) => {
        event.stopPropagation();
        handlers.onCheckbox(entry, event);
      }}
    />
  );
}

function MenuButton({
  entry,
  place,
  handlers,
}: {
  entry: LibraryEntry;
  place: MenuPlace;
  handlers: EntryHandlers;
}) {
  return (
    <button
      type="button"
      className="entry-button"
      aria-label={`Mais ações para ${entry.name}`}
      title="Mais ações"
      aria-haspopup="menu"
      aria-expanded={handlers.menuOpenId === entry.id}
      onClick={(event) => {
        event.stopPropagation();
        const box = event.currentTarget.getBoundingClientRect();
        handlers.onMenu(entry, place, box.left, box.bottom);
      }}
    >
      <EllipsisVertical size={16} aria-hidden />
    </button>
  );
}

/** What every entry element shares: clicks, double clicks and the hover card's pointer. */
function entryEvents(entry: LibraryEntry, handlers: EntryHandlers) {
  const folder = isFolderEntry(entry);
  return {
    "data-selected": handlers.isSelected(entry.id),
    "data-menu-open": handlers.menuOpenId === entry.id,
    onClick: (event: MouseEvent) => {
      handlers.onEntryClick(entry, event);
    },
    onDoubleClick: () => {
      if (!folder) handlers.onOpen(entry);
    },
    onPointerEnter: (event: MouseEvent) => {
      handlers.onPointerOver(entry, event.clientX, event.clientY);
    },
    onPointerMove: (event: MouseEvent) => {
      handlers.onPointerOver(entry, event.clientX, event.clientY);
    },
    onPointerLeave: () => {
      handlers.onPointerLeave(entry);
    },
  };
}

export function EntryList({
  entries,
  sort,
  onSort,
  handlers,
  dimmed,
  allSelected,
  onToggleAll,
}: ViewProps & { dimmed: boolean; allSelected: boolean; onToggleAll: () => void }) {
  const allLabel = allSelected ? "Desmarcar todos (visíveis)" : "Selecionar todos (visíveis)";
  return (
    <div className="entry-list" data-dimmed={dimmed}>
      <div className="entry-list-header">
        <span className="entry-icon">
          <input
            type="checkbox"
            className="entry-check"
            checked={allSelected}
            disabled={entries.length === 0}
            aria-label={allLabel}
            title={allLabel}
            onChange={onToggleAll}
          />
        </span>
        <SortButton sortKey="name" sort={sort} onSort={onSort} />
        <SortButton sortKey="modified" sort={sort} onSort={onSort} />
        <SortButton sortKey="size" sort={sort} onSort={onSort} />
        <span />
      </div>
      <ul aria-label="Itens">
        {entries.map((entry) => {
          const folder = isFolderEntry(entry);
          return (
            <li
              key={entry.id}
              className="entry-row"
              {...entryEvents(entry, handlers)}
              onContextMenu={(event) => {
                event.preventDefault();
                handlers.onMenu(entry, "contextMenu", event.clientX, event.clientY);
              }}
            >
              <span className="entry-icon">
                <EntryCheckbox entry={entry} handlers={handlers} />
                <span className="entry-type-icon">{fileIcon(entry.name, iconKind(entry))}</span>
              </span>
              <span className="entry-main">
                <EntryName entry={entry} handlers={handlers} />
                <span className="entry-meta-narrow">
                  {entry.modified} · {entry.size}
                </span>
              </span>
              <span className="entry-modified">{entry.modified}</span>
              <span className="entry-size">{entry.size}</span>
              <span className="entry-actions">
                {!folder && (
                  <>
                    <button
                      type="button"
                      className="entry-button"
                      aria-label="Abrir no App"
                      title="Abrir no App"
                      onClick={(event) => {
                        event.stopPropagation();
                        handlers.onOpenInApp(entry);
                      }}
                    >
                      <MonitorUp size={16} aria-hidden />
                    </button>
                    <button
                      type="button"
                      className="entry-button"
                      aria-label="Abrir na Web"
                      title="Abrir na Web"
                      onClick={(event) => {
                        event.stopPropagation();
                        handlers.onOpenInWeb(entry);
                      }}
                    >
                      <ExternalLink size={16} aria-hidden />
                    </button>
                  </>
                )}
                <MenuButton entry={entry} place="listButton" handlers={handlers} />
              </span>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

export function EntryGrid({ entries, sort, onSort, handlers }: ViewProps) {
  return (
    <div className="entry-grid-view">
      <div className="entry-sort-bar">
        <span>Ordenar:</span>
        <SortButton sortKey="name" sort={sort} onSort={onSort} />
        <SortButton sortKey="modified" sort={sort} onSort={onSort} />
        <SortButton sortKey="size" sort={sort} onSort={onSort} />
      </div>
      <ul className="entry-grid" aria-label="Itens">
        {entries.map((entry) => (
          <li key={entry.id} className="entry-card" {...entryEvents(entry, handlers)}>
            <span className="entry-card-corner">
              <EntryCheckbox entry={entry} handlers={handlers} />
              <MenuButton entry={entry} place="gridButton" handlers={handlers} />
            </span>
            <span className="entry-icon">{fileIcon(entry.name, iconKind(entry), 32)}</span>
            <EntryName entry={entry} handlers={handlers} />
            {sort.key === "modified" && <span className="entry-detail">{entry.modified}</span>}
            {sort.key === "size" && <span className="entry-detail">{entry.size}</span>}
          </li>
        ))}
      </ul>
    </div>
  );
}
