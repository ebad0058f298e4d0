// What the item dialog tests share: the session and notification providers, a
// view of the notifications raised, entries and a Graph stub on window.fetch.
import { render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { vi } from "vitest";
import { config } from "../../config";
import type { EntryKind, LibraryEntry } from "../../lib/graph";
import { BrivantaAuthProvider } from "../../services/auth";
import { GraphClientProvider } from "../../services/graph";
import { NotificationProvider, useNotifications } from "../../services/notifications";
import { scriptedFetch, type StubRoute } from "../../test/fetchStub";
import { TestSession } from "../../test/session";

export const V1 = config.graphV1Root;
export const DRIVE = "d1";

export function entry(id: string, name: string, kind: EntryKind = "document"): LibraryEntry {
  return { id, name, kind, size: "—", modified: "—", driveId: DRIVE, isFavorite: false };
}

function NotificationsSeen() {
  const { notifications } = useNotifications();
  return (
    <ul>
      {[...notifications].reverse().map((n) => (
        <li key={n.id} data-testid="notification">
          {`${n.title} / ${n.description} (${n.type})`}
        </li>
      ))}
    </ul>
  );
}

/** Renders inside a signed-in session and the notification provider; rerender keeps both. */
export function renderWithServices(ui: ReactNode) {
  const session = new TestSession(true);
  return render(ui, {
    wrapper: ({ children }: { children: ReactNode }) => (
      <BrivantaAuthProvider engine={session}>
        <GraphClientProvider>
          <NotificationProvider>
            {children}
            <NotificationsSeen />
          </NotificationProvider>
        </GraphClientProvider>
      </BrivantaAuthProvider>
    ),
  });
}

/** The notifications raised so far, oldest first, as "title / text (type)". */
export function notificationsShown(): string[] {
  return screen.queryAllByTestId("notification").map((li) => li.textContent);
}

export function stubGraph(routes: StubRoute[]) {
  const stub = scriptedFetch(routes);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => stub.fetch(input as string, init));
  return {
    ...stub,
    /** "METHOD path" of every Graph request, the service root left out. */
    calls: () => stub.requests.map((r) => `${r.method} ${r.url.slice(V1.length)}`),
  };
}
