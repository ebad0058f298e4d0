// The entries of the folder as a list with a sortable header row, or as a
// grid of cards after a sort bar.
import { fileIcon } from "../../components/fileIcon";
import type { LibraryEntry } from "../../lib/graph";
import { isFolderEntry } from "../../lib/items";
import { sortMarker, type SortKey, type SortState } from "./entries";

const SORT_LABELS: readonly { key: SortKey; label: string; hint: string }[] = [
  { key: "name", label: "Nome", hint: "Ordenar por nome" },
  { key: "modified", label: "Modificado", hint: "Ordenar por modificação" },
  { key: "size", label: "Tamanho", hint: "Ordenar por tamanho" },
];

interface ViewProps {
  entries: readonly LibraryEntry[];
  sort: SortState;
  onSort: (key: SortKey) => void;
  onOpen: (entry: LibraryEntry) => void;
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

function EntryName({ entry, onOpen }: { entry: LibraryEntry; onOpen: (e: LibraryEntry) => void }) {
  return (
    <button
      type="button"
      className="entry-name"
      data-kind={isFolderEntry(entry) ? "folder" : "file"}
      title={entry.name}
      onClick={() => {
        onOpen(entry);
      }}
    >
      {entry.name}
    </button>
  );
}

export function EntryList({
  entries,
  sort,
  onSort,
  onOpen,
  dimmed,
}: ViewProps & { dimmed: boolean }) {
  return (
    <div className="entry-list" data-dimmed={dimmed}>
      <div className="entry-list-header">
        {/* The select-all box takes the first column once entries can be selected. */}
        <span className="entry-icon" />
        <SortButton sortKey="name" sort={sort} onSort={onSort} />
        <SortButton sortKey="modified" sort={sort} onSort={onSort} />
        <SortButton sortKey="size" sort={sort} onSort={onSort} />
      </div>
      <ul aria-label="Itens">
        {entries.map((entry) => (
          <li key={entry.id} className="entry-row">
            <span className="entry-icon">{fileIcon(entry.name, iconKind(entry))}</span>
            <span className="entry-main">
              <EntryName entry={entry} onOpen={onOpen} />
              <span className="entry-meta-narrow">
                {entry.modified} · {entry.size}
              </span>
            </span>
            <span className="entry-modified">{entry.modified}</span>
            <span className="entry-size">{entry.size}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

export function EntryGrid({ entries, sort, onSort, onOpen }: ViewProps) {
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
          <li key={entry.id} className="entry-card">
            <span className="entry-icon">{fileIcon(entry.name, iconKind(entry), 32)}</span>
            <EntryName entry={entry} onOpen={onOpen} />
            {sort.key === "modified" && <span className="entry-detail">{entry.modified}</span>}
            {sort.key === "size" && <span className="entry-detail">{entry.size}</span>}
          </li>
        ))}
      </ul>
    </div>
  );
}
