// The quick filter over the open folder: open or closed, its text, kind and order. Opening it
// puts the focus in its text; its text belongs to one folder, its kind and order stay. The bar
// shows only over entries: a folder (or a search) that comes to list none closes it.
import { useEffect, useRef, useState } from "react";
import { CLOSED_QUICK_FILTER, type QuickFilter } from "./search";

/**
 * `folderKey` names the folder shown (its library and id); `empty` says it has been listed and
 * holds no entry.
 */
export function useQuickFilter(folderKey: string, empty: boolean) {
  const [filter, setFilter] = useState<QuickFilter>(CLOSED_QUICK_FILTER);
  const inputRef = useRef<HTMLInputElement>(null);
  const [focusRequests, setFocusRequests] = useState(0);
  const [shownFor, setShownFor] = useState(folderKey);
  if (shownFor !== folderKey) {
    setShownFor(folderKey);
    if (filter.text !== "") setFilter({ ...filter, text: "" });
  }
  if (filter.open && empty) setFilter({ ...filter, open: false, text: "" });
  useEffect(() => {
    if (focusRequests > 0) inputRef.current?.focus();
  }, [focusRequests]);

  return {
    filter,
    inputRef,
    open: () => {
      setFilter((q) => ({ ...q, open: true }));
      setFocusRequests((n) => n + 1);
    },
    close: () => {
      setFilter((q) => ({ ...q, open: false, text: "" }));
    },
    change: (change: Partial<QuickFilter>) => {
      setFilter((q) => ({ ...q, ...change }));
    },
  };
}

export type QuickFilterState = ReturnType<typeof useQuickFilter>;
