// The browser's selection: the entries selected, kept in step with the folder's listing (a
// renamed entry shows its new name, one moved or deleted meanwhile leaves it; Graph search
// results are not the folder's entries), and its count told to the page.
import { useEffect, useState, type Dispatch, type SetStateAction } from "react";
import type { LibraryEntry } from "../../lib/graph";
import { emptySelection, relisted, type Selection } from "../../lib/selection";

export const NO_SELECTION: Selection<LibraryEntry> = emptySelection();

export function useBrowserSelection(
  entries: readonly LibraryEntry[],
  /** A Graph search is shown: the selection holds its results. */
  searching: boolean,
  onSelectionCountChange: (count: number) => void,
): [Selection<LibraryEntry>, Dispatch<SetStateAction<Selection<LibraryEntry>>>] {
  const [selection, setSelection] = useState(NO_SELECTION);
  const [selectionListing, setSelectionListing] = useState(entries);
  if (selectionListing !== entries) {
    setSelectionListing(entries);
    setSelection((current) => relisted(current, entries, searching));
  }
  useEffect(() => {
    onSelectionCountChange(selection.items.length);
  }, [selection, onSelectionCountChange]);
  return [selection, setSelection];
}
