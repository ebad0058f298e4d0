// The page's root: the shared services, outermost first, around App.
import { App } from "./App";
import type { SessionEngine } from "./lib/session";
import { BrivantaAuthProvider } from "./services/auth";
import { FavoritesProvider } from "./services/favorites";
import { NotificationProvider } from "./services/notifications";

export function Root({ engine }: { engine?: SessionEngine }) {
  return (
    <BrivantaAuthProvider {...(engine === undefined ? {} : { engine })}>
      <NotificationProvider>
        <FavoritesProvider>
          <App />
        </FavoritesProvider>
      </NotificationProvider>
    </BrivantaAuthProvider>
  );
}
