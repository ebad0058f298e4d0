// Whether anything is open over the browser, which holds its drops, its hover card and its keys:
// every dialog on the shared modal counts itself (the page's questions and the action table's
// included), and the holds that are not dialogs are named here. A drag in progress is ended
// when something opens.
import { useEffect, useRef } from "react";
import { anyModalOpen, useAnyModalOpen } from "../../components/ui/openModals";
import { useLatest } from "../../hooks/useLatest";

export interface OverlayHolds {
  quickFilterOpen: boolean;
  /** The settings or favourites panel is open over the browser. */
  panelOpen: boolean;
  newMenuOpen: boolean;
  /** An entry's menu or the preview is the browser's open dialog. */
  menuOrPreviewOpen: boolean;
}

export interface BrowserOverlay {
  /** As of this drawing. */
  overlay: boolean;
  /**
   * As of this moment, for the drop and hover handlers: a dialog opened in the same commit
   * counts already.
   */
  overlayNow: () => boolean;
}

export function useBrowserOverlay(holds: OverlayHolds, clearDragState: () => void): BrowserOverlay {
  const modalOpen = useAnyModalOpen();
  const overlay =
    modalOpen ||
    holds.quickFilterOpen ||
    holds.panelOpen ||
    holds.newMenuOpen ||
    holds.menuOrPreviewOpen;
  const overlayShown = useRef(overlay);
  useLatest(overlayShown, overlay);
  const overlayNow = () => overlayShown.current || anyModalOpen();
  useEffect(() => {
    if (overlay) clearDragState();
  }, [overlay, clearDragState]);
  return { overlay, overlayNow };
}
