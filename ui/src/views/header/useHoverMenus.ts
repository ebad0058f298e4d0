// Opening the favourites drop-down and the notifications panel by hovering.
// One hover timer serves both areas, so moving from one to the other never
// opens both; each area has its own delayed close so that a short trip of the
// pointer outside does not close it.
import { useCallback, useMemo, useRef, useState } from "react";
import { isFeatureOn } from "../../services/settings";
import { useTimer } from "./useTimer";

export const HOVER_OPEN_MS = 500;
export const HOVER_CLOSE_MS = 250;

function hoverEnabled(): boolean {
  return isFeatureOn("AUTO_OPEN_ON_HOVER");
}

export function useHoverMenus() {
  const hover = useTimer();
  const favoritesClose = useTimer();
  const notificationsClose = useTimer();
  const [favoritesOpen, setFavoritesOpen] = useState(false);
  const [notificationsOpen, setNotificationsOpen] = useState(false);
  // Read by the delayed close, so a ref rather than state.
  const pinned = useRef(false);

  // The drop-down's delayed close, as when the pointer leaves its area.
  const closeFavoritesSoon = useCallback(() => {
    favoritesClose.start(HOVER_CLOSE_MS, () => {
      setFavoritesOpen(false);
    });
  }, [favoritesClose]);

  const favorites = useMemo(
    () => ({
      enter: () => {
        if (!hoverEnabled()) return;
        favoritesClose.cancel();
        hover.start(HOVER_OPEN_MS, () => {
          setFavoritesOpen(true);
        });
      },
      leave: () => {
        if (!hoverEnabled()) return;
        hover.cancel();
        closeFavoritesSoon();
      },
      /**
       * Something else opened over the drop-down (the settings drawer): the pointer has left
       * it for that, even where the page heard no leave.
       */
      yieldTo: () => {
        hover.cancel();
        closeFavoritesSoon();
      },
      close: () => {
        hover.cancel();
        favoritesClose.cancel();
        setFavoritesOpen(false);
      },
    }),
    [hover, favoritesClose, closeFavoritesSoon],
  );

  const closeNotifications = useCallback(() => {
    notificationsClose.cancel();
    pinned.current = false;
    setNotificationsOpen(false);
  }, [notificationsClose]);

  const notifications = useMemo(
    () => ({
      enter: () => {
        if (!hoverEnabled()) return;
        notificationsClose.cancel();
        hover.start(HOVER_OPEN_MS, () => {
          setNotificationsOpen(true);
          closeFavoritesSoon();
        });
      },
      leave: () => {
        if (!hoverEnabled()) return;
        hover.cancel();
        notificationsClose.start(HOVER_CLOSE_MS, () => {
          if (!pinned.current) setNotificationsOpen(false);
        });
      },
      /** A click opens the panel pinned, also when it was open already; a press outside closes it. */
      click: () => {
        hover.cancel();
        notificationsClose.cancel();
        pinned.current = true;
        setNotificationsOpen(true);
        closeFavoritesSoon();
      },
      close: closeNotifications,
    }),
    [hover, notificationsClose, closeNotifications, closeFavoritesSoon],
  );

  return { favoritesOpen, favorites, notificationsOpen, notifications };
}
