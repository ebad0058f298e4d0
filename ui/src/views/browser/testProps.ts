// The library browser's props in tests: one library at its root, nothing open over it.
import { vi } from "vitest";
import type { LibraryBrowserProps } from "./LibraryBrowser";

export function browserProps(overrides: Partial<LibraryBrowserProps> = {}): LibraryBrowserProps {
  return {
    library: { id: "d1", name: "Documentos" },
    onReloadLibraries: vi.fn(),
    librariesLoading: false,
    libraryError: null,
    accountName: "",
    navigationKey: 0,
    initialFolder: null,
    searchQuery: "",
    filterType: "all",
    searchScope: "current",
    onNavigateToFolder: vi.fn(() => Promise.resolve()),
    onSelectionCountChange: vi.fn(),
    defaultViewMode: "list",
    overlayOpen: false,
    onFolderChange: vi.fn(),
    onLeaveSearch: vi.fn(),
    ...overrides,
  };
}
