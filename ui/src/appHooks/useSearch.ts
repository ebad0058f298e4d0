// The header's search: the text, the type filter and the scope; kept in
// AppState a moment after the last change.
import { useEffect, useRef, useState } from "react";
import { saveAppState } from "../services/settings";

const SEARCH_SAVE_DELAY_MS = 300;

export function useSearch() {
  const [searchQuery, setSearchQuery] = useState("");
  const [filterType, setFilterType] = useState("all");
  const [searchScope, setSearchScope] = useState("current");

  const searchSeen = useRef(false);
  useEffect(() => {
    if (!searchSeen.current) {
      searchSeen.current = true;
      return;
    }
    const timer = setTimeout(() => {
      void saveAppState({ searchScope, filterType, lastSearchQuery: searchQuery });
    }, SEARCH_SAVE_DELAY_MS);
    return () => {
      clearTimeout(timer);
    };
  }, [searchScope, filterType, searchQuery]);

  return {
    searchQuery,
    setSearchQuery,
    filterType,
    setFilterType,
    searchScope,
    setSearchScope,
    /** A new folder ends the search's text. */
    clearQuery: () => {
      setSearchQuery((text) => (text === "" ? text : ""));
    },
    /** Leaving the search clears its text and its type filter. */
    leaveSearch: () => {
      setSearchQuery("");
      setFilterType("all");
    },
  };
}
