// The content area for one library. A later change fills it with the listing,
// navigation, search and the item actions; the root already hands it all of
// its inputs.
import type { DriveSummary, LibraryEntry } from "../lib/graph";
import type { ViewMode } from "../lib/settings";

export interface FolderRef {
  id: string;
  name: string;
}

export interface LibraryBrowserProps {
  library: DriveSummary;
  onReloadLibraries: () => void;
  librariesLoading: boolean;
  libraryError: string | null;
  accountName: string;
  /** Raised to send the browser back to the library root. */
  navigationKey: number;
  initialFolder: FolderRef | null;
  searchQuery: string;
  filterType: string;
  searchScope: string;
  onNavigateToFolder: (entry: LibraryEntry) => Promise<void>;
  onSelectionCountChange: (count: number) => void;
  defaultViewMode: ViewMode;
  /** The settings or favourites panel is open over the browser. */
  overlayOpen: boolean;
  onFolderChange: () => void;
  onLeaveSearch: () => void;
}

export function LibraryBrowser({ library, navigationKey, initialFolder }: LibraryBrowserProps) {
  return (
    <section
      className="library-browser"
      aria-label={library.name}
      data-navigation-key={navigationKey}
      data-initial-folder={initialFolder?.id}
    >
      <h2>{library.name}</h2>
      {initialFolder !== null && <p className="muted">{initialFolder.name}</p>}
    </section>
  );
}
