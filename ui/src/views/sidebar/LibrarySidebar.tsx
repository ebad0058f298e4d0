// The list of the active site's libraries, its sort toggle and the recycle bin.
import { Library, Trash2 } from "lucide-react";
import type { CSSProperties } from "react";
import type { DriveSummary } from "../../lib/graph";
import type { LibrarySort } from "../../lib/sites";
import { SORT_SUFFIX, SORT_TOOLTIP } from "./librarySort";
import "./sidebar.css";

export interface LibrarySidebarProps {
  /** Already in the chosen sort. */
  libraries: readonly DriveSummary[];
  selectedLibraryId: string | null;
  onSelectLibrary: (id: string) => void;
  /** Absent while no site is active. */
  onSelectRecycleBin?: () => void;
  recycleBinSelected?: boolean;
  sort?: LibrarySort;
  onToggleSort: () => void;
  /** Room at the bottom for the selection bar. */
  bottomSafeArea?: boolean;
}

export function LibrarySidebar({
  libraries,
  selectedLibraryId,
  onSelectLibrary,
  onSelectRecycleBin,
  recycleBinSelected = false,
  sort = "none",
  onToggleSort,
  bottomSafeArea = false,
}: LibrarySidebarProps) {
  const selectedIndex = libraries.findIndex((library) => library.id === selectedLibraryId);
  const suffix = SORT_SUFFIX[sort];
  return (
    <nav className="brv-sidebar" aria-label="Bibliotecas">
      <button
        type="button"
        className="sidebar-title"
        title={SORT_TOOLTIP[sort]}
        data-sort={sort}
        onClick={onToggleSort}
      >
        Bibliotecas
        {suffix !== "" && (
          <>
            {" "}
            <span className="sidebar-title-suffix">{suffix}</span>
          </>
        )}
      </button>
      <div className="sidebar-scroll" data-safe-area={bottomSafeArea}>
        <div
          className="sidebar-libraries"
          style={{ "--selected-index": selectedIndex } as CSSProperties}
        >
          {selectedIndex >= 0 && <span className="sidebar-marker" aria-hidden="true" />}
          <ul>
            {libraries.map((library) => (
              <li key={library.id}>
                <button
                  type="button"
                  title={library.name}
                  aria-current={library.id === selectedLibraryId ? "true" : undefined}
                  onClick={() => {
                    onSelectLibrary(library.id);
                  }}
                >
                  <Library aria-hidden="true" size={16} />
                  <span>{library.name}</span>
                </button>
              </li>
            ))}
          </ul>
        </div>
      </div>
      <button
        type="button"
        className="sidebar-trash"
        title="Lixeira"
        disabled={onSelectRecycleBin === undefined}
        aria-current={recycleBinSelected ? "true" : undefined}
        onClick={onSelectRecycleBin}
      >
        <Trash2 aria-hidden="true" size={16} />
        Lixeira
      </button>
    </nav>
  );
}
