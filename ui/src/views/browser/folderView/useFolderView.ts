// The view mode and sort of the folder shown: each folder's own, read when the browser comes to
// it, the default until the first folder applies, and written back when the user changes them.
import { useState } from "react";
import { SETTING_KEYS, type ViewMode } from "../../../lib/settings";
import { readKey } from "../../../lib/storage";
import { nextSort, type SortKey } from "./entries";
import { folderViewOf, storeFolderView, type FolderView } from "./folderViews";

/** `folderKey` names the folder shown (its library and id); views are kept by `folderId` alone. */
export function useFolderView(folderKey: string, folderId: string, defaultViewMode: ViewMode) {
  const [view, setView] = useState<FolderView & { key: string }>(() => {
    const storedDefault = readKey(window.localStorage, SETTING_KEYS.defaultViewMode);
    const fallback: ViewMode = storedDefault === "grid" ? "grid" : "list";
    return { key: folderKey, ...folderViewOf(window.localStorage, folderId, fallback) };
  });
  if (view.key !== folderKey) {
    setView({ key: folderKey, ...folderViewOf(window.localStorage, folderId, defaultViewMode) });
  }
  const changeViewMode = (viewMode: ViewMode) => {
    setView((v) => ({ ...v, viewMode }));
    storeFolderView(window.localStorage, folderId, { viewMode }, defaultViewMode);
  };
  const changeSort = (key: SortKey) => {
    const sort = nextSort(view.sort, key);
    setView((v) => ({ ...v, sort }));
    storeFolderView(
      window.localStorage,
      folderId,
      { sortKey: sort.key, sortDir: sort.dir },
      defaultViewMode,
    );
  };
  return { viewMode: view.viewMode, sort: view.sort, changeViewMode, changeSort };
}
