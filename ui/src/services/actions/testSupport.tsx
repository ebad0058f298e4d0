// What the tests of the action table share: the table rendered inside the services it uses
// (with the action dialogs), what it drew last, and the fake host each test starts with.
import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, vi } from "vitest";
import { ActionDialogs } from "../../dialogs/ActionDialogs";
import { entry } from "../../dialogs/items/testSupport";
import { installFakeHost, uninstallFakeHost, type FakeHost } from "../../host/fake";
import type { DriveSummary, LibraryEntry } from "../../lib/graph";
import { TestSession } from "../../test/session";
import { BrivantaAuthProvider } from "../auth";
import { FavoritesProvider, useFavorites } from "../favorites";
import { GraphClientProvider } from "../graph";
import { NotificationProvider, useNotifications } from "../notifications";
import { BrivantaActions, useBrivantaActions, type BrivantaActionTable } from ".";

export const LIBRARY: DriveSummary = { id: "d1", name: "Documentos" };
export const WEB = "https://host/sites/a/Documentos";

interface Seen {
  table: BrivantaActionTable;
  favoriteIds: string[];
  favoritesLoading: boolean;
}
const seen: Seen[] = [];
export const now = (): Seen => {
  const last = seen.at(-1);
  if (last === undefined) throw new Error("nothing rendered");
  return last;
};

function Capture({ onRender }: { onRender: (value: Seen) => void }) {
  const table = useBrivantaActions();
  const { favoriteItems, isLoading } = useFavorites();
  onRender({
    table,
    favoriteIds: favoriteItems.map((item) => item.id),
    favoritesLoading: isLoading,
  });
  const store = useNotifications();
  const notifications = store.notifications;
  return (
    <ul>
      {[...notifications].reverse().map((n) => (
        <li key={n.id} data-testid="notification">
          {`${n.title} / ${n.description} (${n.type})`}
          {n.action !== undefined && (
            <button type="button" onClick={() => store.invokeAction(n.action?.id ?? "")}>
              {n.action.label}
            </button>
          )}
        </li>
      ))}
    </ul>
  );
}

export function renderActions(children?: ReactNode) {
  const session = new TestSession(true);
  return render(
    <BrivantaAuthProvider engine={session}>
      <GraphClientProvider>
        <NotificationProvider>
          <FavoritesProvider>
            <BrivantaActions>
              <Capture
                onRender={(value) => {
                  seen.push(value);
                }}
              />
              {children}
              <ActionDialogs />
            </BrivantaActions>
          </FavoritesProvider>
        </NotificationProvider>
      </GraphClientProvider>
    </BrivantaAuthProvider>,
  );
}

export function file(id: string, name: string, webUrl?: string): LibraryEntry {
  return { ...entry(id, name), ...(webUrl === undefined ? {} : { webUrl }) };
}

let fake: FakeHost;

/** The fake host of the running test. */
export function host(): FakeHost {
  return fake;
}

/** Each test with a fresh fake host whose HTTP answers succeed, and nothing of it left after. */
export function isolateActionTests(): void {
  beforeEach(() => {
    fake = installFakeHost();
    fake.httpHandler = () => ({ status: 200, body: '{"success":true}' });
  });
  afterEach(() => {
    seen.length = 0;
    uninstallFakeHost();
    vi.restoreAllMocks();
  });
}
