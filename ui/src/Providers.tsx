// The shared services, outermost first, around App, and the action table's
// dialogs drawn above every view.
import { App } from "./App";
import { ActionDialogs } from "./dialogs/ActionDialogs";
import type { SessionEngine } from "./lib/session";
import { BrivantaActions } from "./services/actions";
import { BrivantaAuthProvider } from "./services/auth";
import { FavoritesProvider } from "./services/favorites";
import { GraphClientProvider } from "./services/graph";
import { NotificationProvider } from "./services/notifications";
import { SettingsProvider } from "./services/settings";

export function Providers({ engine }: { engine?: SessionEngine }) {
  return (
    <BrivantaAuthProvider {...(engine === undefined ? {} : { engine })}>
      <GraphClientProvider>
        <NotificationProvider>
          <FavoritesProvider>
            <SettingsProvider>
              <BrivantaActions>
                <App />
                <ActionDialogs />
              </BrivantaActions>
            </SettingsProvider>
          </FavoritesProvider>
        </NotificationProvider>
      </GraphClientProvider>
    </BrivantaAuthProvider>
  );
}
