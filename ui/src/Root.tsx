// The page's root: the shared services, outermost first, around App.
import { App } from "./App";
import type { SessionEngine } from "./lib/session";
import { BrivantaActions } from "./services/actions";
import { BrivantaAuthProvider } from "./services/auth";
import { FavoritesProvider } from "./services/favorites";
import { GraphClientProvider } from "./services/graph";
import { NotificationProvider } from "./services/notifications";
import { SettingsProvider } from "./services/settings";

export function Root({ engine }: { engine?: SessionEngine }) {
  return (
    <BrivantaAuthProvider {...(engine === undefined ? {} : { engine })}>
      <GraphClientProvider>
        <NotificationProvider>
          <FavoritesProvider>
            <SettingsProvider>
              <BrivantaActions>
                <App />
              </BrivantaActions>
            </SettingsProvider>
          </FavoritesProvider>
        </NotificationProvider>
      </GraphClientProvider>
    </BrivantaAuthProvider>
  );
}
