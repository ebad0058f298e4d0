// The library browser in tests: its default props (one library at its root, nothing open over it),
// and the browser shown inside the page's services with a list of the notifications beside it.
import { render, screen, waitFor, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { expect, vi } from "vitest";
import { ActionDialogs } from "../../dialogs/ActionDialogs";
import { BrivantaActions, type BrivantaActionTable } from "../../services/actions";
import { BrivantaAuthProvider } from "../../services/auth";
import { FavoritesProvider } from "../../services/favorites";
import { GraphClientProvider } from "../../services/graph";
import { NotificationProvider, useNotifications } from "../../services/notifications";
import { TestSession } from "../../test/session";
import { LibraryBrowser, type LibraryBrowserProps } from "./LibraryBrowser";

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

function Notes() {
  const store = useNotifications();
  return (
    <ul aria-label="notes">
      {[...store.notifications].reverse().map((n) => (
        <li key={n.id}>{`${n.title} / ${n.description}`}</li>
      ))}
    </ul>
  );
}

/** The notifications so far, oldest first, each as "title / text" (also behind an open dialog). */
export function notes(): string[] {
  return Array.from(
    document.querySelectorAll('ul[aria-label="notes"] > li'),
    (li) => li.textContent,
  );
}

/** The names of the entries the browser shows, in their order. */
export function shownNames(): string[] {
  return Array.from(
    document.querySelectorAll(".library-browser .entry-name"),
    (e) => e.textContent,
  );
}

/** The names along the browser's trail. */
export function trail(): string[] {
  return within(screen.getByRole("navigation", { name: "Caminho" }))
    .getAllByRole("listitem")
    .map((li) => li.textContent);
}

/** Waits until the browser loads nothing. */
export async function settled(): Promise<void> {
  await waitFor(() => {
    expect(document.querySelector(".library-browser")).toHaveAttribute("aria-busy", "false");
  });
}

/** The list row of the entry named `name`. */
export function row(name: string): HTMLElement {
  const found = screen.getByText(name, { selector: ".entry-name" }).closest("li");
  if (found === null) throw new Error(`no row ${name}`);
  return found;
}

/**
 * Shows the browser with `props` inside the page's services (a signed-in session, the Graph
 * client, notifications, favourites, the action table with its dialogs and the page's questions;
 * `actions` in place of the table's operations when given) and waits until the entry `shown` is
 * listed. Answers a re-render with other props, the services kept.
 */
export async function mountBrowser(
  props: LibraryBrowserProps,
  shown: string,
  { actions }: { actions?: BrivantaActionTable } = {},
): Promise<(next: LibraryBrowserProps) => void> {
  const session = new TestSession(true);
  const tree = (p: LibraryBrowserProps): ReactNode => (
    <BrivantaAuthProvider engine={session}>
      <GraphClientProvider>
        <NotificationProvider>
          <FavoritesProvider>
            <BrivantaActions {...(actions === undefined ? {} : { actions })}>
              <LibraryBrowser {...p} />
              <Notes />
              <ActionDialogs />
            </BrivantaActions>
          </FavoritesProvider>
        </NotificationProvider>
      </GraphClientProvider>
    </BrivantaAuthProvider>
  );
  const view = render(tree(props));
  await screen.findByText(shown);
  return (next) => {
    view.rerender(tree(next));
  };
}
