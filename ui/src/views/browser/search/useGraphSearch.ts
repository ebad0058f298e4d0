// The browser's Graph search: run again whenever its inputs change, each run
// with a request number, and only the newest run's outcome kept.
import { useEffect, useEffectEvent, useRef, useState } from "react";
import type { LibraryEntry } from "../../../lib/graph";
import { keepUnchangedEntries } from "../../../lib/items";
import { SEARCH_MAX_ITEMS } from "./search";

export const SEARCH_FAILED = "Não foi possível buscar itens. Tente novamente.";

export type SearchDriveItems = (
  driveId: string,
  folderId: string,
  query: string,
  options: { maxItems: number },
) => Promise<LibraryEntry[]>;

export interface GraphSearch {
  /** A Graph search is shown: its results replace the folder's entries. */
  active: boolean;
  results: readonly LibraryEntry[];
  searching: boolean;
  error: string | null;
}

interface Shown extends GraphSearch {
  key: string;
}

const NO_RESULTS: readonly LibraryEntry[] = [];

/**
 * `start` is the folder the search starts from, or null outside Graph search
 * mode; `refresh` runs the same search again when it changes.
 */
export function useGraphSearch(
  search: SearchDriveItems,
  driveId: string,
  start: string | null,
  query: string,
  refresh: number,
  onFailure: (error: unknown) => void,
): GraphSearch {
  const key = start === null ? "" : JSON.stringify([driveId, start, query, refresh]);
  const [shown, setShown] = useState<Shown>({
    key: "",
    active: false,
    results: NO_RESULTS,
    searching: false,
    error: null,
  });
  // A new search starts at once, keeping what is shown until its results come;
  // leaving the mode empties the results and clears the error and the flag.
  if (shown.key !== key) {
    setShown(
      start === null
        ? { key, active: false, results: NO_RESULTS, searching: false, error: null }
        : { key, active: true, results: shown.results, searching: true, error: null },
    );
  }

  const request = useRef(0);
  const failed = useEffectEvent((error: unknown) => {
    onFailure(error);
  });
  useEffect(() => {
    request.current += 1;
    if (start === null) return;
    const mine = request.current;
    const newest = () => mine === request.current;
    search(driveId, start, query, { maxItems: SEARCH_MAX_ITEMS }).then(
      (results) => {
        // Results equal to those shown keep their objects: their rows are not drawn again.
        if (newest()) {
          setShown((s) => ({
            ...s,
            results: keepUnchangedEntries(s.results, results),
            searching: false,
          }));
        }
      },
      (error: unknown) => {
        if (!newest()) return;
        failed(error);
        setShown((s) => ({ ...s, results: NO_RESULTS, error: SEARCH_FAILED, searching: false }));
      },
    );
  }, [search, driveId, start, query, refresh]);

  const { active, results, searching, error } = shown;
  return { active, results, searching, error };
}
