// The dialog's search across the scope's libraries: 350 ms after the last
// change, each change cancelling the pending search and dropping the results
// of a running one.
import { useEffect, useState } from "react";
import type { DriveSummary, GraphClient } from "../../lib/graph";
import { logFailure } from "../../services/log";
import {
  matchesApp,
  searchWanted,
  sortHits,
  toSaveTargetHit,
  type OfficeAppFormat,
  type SaveTargetHit,
  type SearchScope,
} from "./rules";

export const SEARCH_DELAY_MS = 350;
export const SEARCH_MAX_ITEMS = 500;

export interface TargetSearchInput {
  graph: GraphClient;
  format: OfficeAppFormat;
  searchText: string;
  scope: SearchScope;
  library: DriveSummary | null;
  shownLibraries: readonly DriveSummary[];
  openFolderId: string;
}

export interface TargetSearch {
  /** null while the text only filters the open folder (or before the first results). */
  results: SaveTargetHit[] | null;
  searching: boolean;
}

export function useTargetSearch({
  graph,
  format,
  searchText,
  scope,
  library,
  shownLibraries,
  openFolderId,
}: TargetSearchInput): TargetSearch {
  const wanted = searchWanted(scope, library !== null, searchText);
  const query = searchText.trim();
  // Which search the results belong to; results of an older one stay until newer ones arrive.
  const key = JSON.stringify([
    query,
    scope,
    library?.id ?? "",
    scope === "allLibraries" ? shownLibraries.map((l) => l.id) : [],
    scope === "subfolders" ? openFolderId : "",
  ]);
  const [state, setState] = useState<{ key: string; results: SaveTargetHit[] } | null>(null);
  // Out of search the old results go, so a later search never shows them.
  if (!wanted && state !== null) setState(null);

  useEffect(() => {
    if (!wanted || library === null) return;
    let live = true;
    const targets = scope === "allLibraries" ? shownLibraries : [library];
    const start = scope === "subfolders" ? openFolderId : "root";
    const searchOne = async (target: DriveSummary): Promise<SaveTargetHit[]> => {
      try {
        const entries = await graph.searchDriveItems(target.id, start, query, {
          maxItems: SEARCH_MAX_ITEMS,
          parentPathFor: (entry) => entry.kind === "folder" || matchesApp(format, entry.name),
        });
        return entries
          .filter((entry) => entry.kind === "folder" || matchesApp(format, entry.name))
          .map((entry) => toSaveTargetHit(target, entry));
      } catch (error) {
        logFailure("Falha na busca", error);
        return [];
      }
    };
    const timer = setTimeout(() => {
      void Promise.all(targets.map(searchOne)).then((lists) => {
        if (live) setState({ key, results: sortHits(lists.flat()) });
      });
    }, SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [graph, format, wanted, key, query, scope, library, shownLibraries, openFolderId]);

  if (!wanted) return { results: null, searching: false };
  return { results: state?.results ?? null, searching: state?.key !== key };
}
