// The list of the active site's libraries, its sort toggle and the recycle bin.
import { ArrowDownAZ, ArrowUpAZ, ArrowUpDown, Library, Trash2 } from "lucide-react";
import type { DriveSummary } from "../lib/graph";
import type { LibrarySort } from "../lib/sites";

export interface LibrarySidebarProps {
  /** Already in the chosen sort. */
  libraries: readonly DriveSummary[];
  selectedLibraryId: string | null;
  onSelectLibrary: (id: string) => void;
  /** Absent while no site is active. */
  onSelectRecycleBin?: () => void;
  recycleBinSelected: boolean;
  sort: LibrarySort;
  onToggleSort: () => void;
  /** Room at the bottom for the selection bar. */
  bottomSafeArea: boolean;
}

const SORT_LABELS: Record<LibrarySort, string> = {
  none: "Ordem do site",
  asc: "Ordem alfabética",
  desc: "Ordem alfabética inversa",
};

function SortIcon({ sort }: { sort: LibrarySort }) {
  const Icon = sort === "asc" ? ArrowDownAZ : sort === "desc" ? ArrowUpAZ : ArrowUpDown;
  return <Icon aria-hidden="true" size={16} />;
}

export function LibrarySidebar({
  libraries,
  selectedLibraryId,
  onSelectLibrary,
  onSelectRecycleBin,
  recycleBinSelected,
  sort,
  onToggleSort,
  bottomSafeArea,
}: LibrarySidebarProps) {
  return (
    <nav className="library-sidebar" aria-label="Bibliotecas">
      <div className="sidebar-heading">
        <span>Bibliotecas</span>
        <button
          type="button"
          className="sidebar-sort"
          aria-label={SORT_LABELS[sort]}
          data-sort={sort}
          onClick={onToggleSort}
        >
          <SortIcon sort={sort} />
        </button>
      </div>
      <ul>
        {libraries.map((library) => (
          <li key={library.id}>
            <button
              type="button"
              aria-current={
                !recycleBinSelected && library.id === selectedLibraryId ? "true" : undefined
              }
              onClick={() => {
                onSelectLibrary(library.id);
              }}
            >
              <Library aria-hidden="true" size={16} />
              {library.name}
            </button>
          </li>
        ))}
      </ul>
      {onSelectRecycleBin !== undefined && (
        <button
          type="button"
          className="sidebar-recycle-bin"
          aria-current={recycleBinSelected ? "true" : undefined}
          onClick={onSelectRecycleBin}
        >
          <Trash2 aria-hidden="true" size={16} />
          Lixeira
        </button>
      )}
      {bottomSafeArea && <div className="sidebar-safe-area" />}
    </nav>
  );
}
