// The hover card of a file: started again on every pointer move over it and shown when its
// timer ends. Anything open over the browser hides it at once and keeps it from showing;
// another folder hides it and forgets the entry under the pointer (its row went without a
// pointer-leave, so a timer still running would show a card for it).
import { useEffect, useRef, useState } from "react";
import type { LibraryEntry } from "../../../lib/graph";
import { isFolderEntry } from "../../../lib/items";
import { HOVER_DELAY_MS } from "./hoverCard";

export interface Hover {
  entry: LibraryEntry;
  x: number;
  y: number;
}

/** `overlayNow` says whether anything is open over the browser at this moment. */
export function useHoverCard(folderKey: string, overlay: boolean, overlayNow: () => boolean) {
  const pointer = useRef<Hover | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const [card, setCard] = useState<Hover | null>(null);
  const [overlayShown, setOverlayShown] = useState(overlay);
  if (overlayShown !== overlay) {
    setOverlayShown(overlay);
    if (overlay) setCard(null);
  }
  const [cardFolder, setCardFolder] = useState(folderKey);
  if (cardFolder !== folderKey) {
    setCardFolder(folderKey);
    setCard(null);
  }
  useEffect(() => {
    clearTimeout(timer.current);
    pointer.current = null;
  }, [folderKey]);
  useEffect(
    () => () => {
      clearTimeout(timer.current);
    },
    [],
  );

  const pointerOver = (entry: LibraryEntry, x: number, y: number) => {
    if (isFolderEntry(entry) || overlayNow()) return;
    if (pointer.current?.entry.id !== entry.id) setCard(null);
    pointer.current = { entry, x, y };
    setCard((shown) => (shown?.entry.id === entry.id ? { entry, x, y } : shown));
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      const over = pointer.current;
      if (over?.entry.id === entry.id && !overlayNow()) setCard(over);
    }, HOVER_DELAY_MS);
  };
  const pointerLeave = (entry: LibraryEntry) => {
    if (pointer.current?.entry.id !== entry.id) return;
    clearTimeout(timer.current);
    pointer.current = null;
    setCard(null);
  };

  return { card, pointerOver, pointerLeave };
}
