// Searching a library, and the parent paths its results are shown with.
import { safeDecode, asRecord, text } from "../json";
import { itemBase, quoteForGraph, type GraphCore } from "./core";
import {
  displayPath,
  ITEM_FIELDS,
  pathBelowRoot,
  toLibraryEntry,
  type LibraryEntry,
} from "./records";

export const SEARCH_MAX_FURTHER_PAGES = 10;
export const SEARCH_DEFAULT_MAX_ITEMS = 200;
export const PARENT_LOOKUP_BATCH = 6;

export type ParentPathChoice = ((entry: LibraryEntry) => boolean) | "folders";

export interface SearchOptions {
  maxItems?: number;
  parentPathFor?: ParentPathChoice;
}

export function searchRequests(core: GraphCore) {
  const { requestJson, readPages, log } = core;

  const rootWebUrls = new Map<string, string>();
  const resolvedParents = new Map<string, { isRoot: true } | { isRoot: false; path: string }>();

  async function rootWebUrl(driveId: string): Promise<string | undefined> {
    const known = rootWebUrls.get(driveId);
    if (known !== undefined) return known;
    try {
      const root = asRecord(await requestJson(`drives/${driveId}/root?$select=webUrl`));
      const webUrl = text(root.webUrl);
      if (webUrl !== undefined) rootWebUrls.set(driveId, webUrl);
      return webUrl;
    } catch (error) {
      log("Falha ao obter a webUrl da raiz da biblioteca", error);
      return undefined;
    }
  }

  async function lookUpParent(driveId: string, parentId: string): Promise<void> {
    const key = `${driveId}:${parentId}`;
    try {
      const parent = asRecord(
        await requestJson(
          `drives/${driveId}/items/${parentId}?$select=id,name,parentReference,root`,
        ),
      );
      const reference = asRecord(parent.parentReference);
      if (parent.root !== undefined || typeof reference.path !== "string") {
        resolvedParents.set(key, { isRoot: true });
        return;
      }
      const above = pathBelowRoot(reference.path);
      const name = text(parent.name) ?? "";
      resolvedParents.set(key, { isRoot: false, path: above ? `${above}/${name}` : name });
    } catch {
      // Skipped: the entry simply shows no path.
    }
  }

  async function fillParentPaths(
    driveId: string,
    entries: LibraryEntry[],
    choice: ParentPathChoice | undefined,
  ): Promise<void> {
    if (entries.some((entry) => entry.parentPathRaw === undefined)) {
      const root = await rootWebUrl(driveId);
      if (root !== undefined) {
        const decodedRoot = safeDecode(root).replace(/\/$/, "");
        const prefix = `${decodedRoot}/`;
        for (const entry of entries) {
          if (entry.parentPathRaw !== undefined || entry.webUrl === undefined) continue;
          const address = safeDecode(entry.webUrl);
          if (!address.startsWith(prefix)) continue;
          const relative = address.slice(prefix.length);
          const cut = relative.lastIndexOf("/");
          if (cut < 0) {
            entry.parentIsRoot = true;
          } else {
            entry.parentPathRaw = relative.slice(0, cut);
            entry.parentPath = displayPath(entry.parentPathRaw);
          }
        }
      }
    }

    const wanted = (entry: LibraryEntry) =>
      choice === undefined ? true : choice === "folders" ? entry.kind === "folder" : choice(entry);
    const chosen = entries.filter(
      (entry) =>
        entry.parentPathRaw === undefined &&
        entry.parentIsRoot !== true &&
        entry.parentId !== undefined &&
        wanted(entry),
    );
    const missing = [
      ...new Set(
        chosen
          .map((entry) => entry.parentId ?? "")
          .filter((id) => !resolvedParents.has(`${driveId}:${id}`)),
      ),
    ];
    for (let start = 0; start < missing.length; start += PARENT_LOOKUP_BATCH) {
      const batch = missing.slice(start, start + PARENT_LOOKUP_BATCH);
      await Promise.all(batch.map((parentId) => lookUpParent(driveId, parentId)));
    }
    for (const entry of chosen) {
      const parent = resolvedParents.get(`${driveId}:${entry.parentId ?? ""}`);
      if (parent === undefined) continue;
      if (parent.isRoot) {
        entry.parentIsRoot = true;
      } else if (parent.path !== "") {
        entry.parentPathRaw = parent.path;
        entry.parentPath = displayPath(parent.path);
      }
    }
  }

  async function searchDriveItems(
    driveId: string,
    folderId: string,
    query: string,
    searchOptions: SearchOptions = {},
  ): Promise<LibraryEntry[]> {
    const trimmed = query.trim();
    if (trimmed === "") return [];
    const maxItems = searchOptions.maxItems ?? SEARCH_DEFAULT_MAX_ITEMS;
    const q = encodeURIComponent(quoteForGraph(trimmed));
    const entries = await readPages(
      `${itemBase(driveId, folderId)}/search(q='${q}')?$select=${ITEM_FIELDS}&$expand=thumbnails`,
      (item) => toLibraryEntry(item, driveId),
      { maxRequests: 1 + SEARCH_MAX_FURTHER_PAGES, maxItems },
    );
    const kept = entries.slice(0, maxItems);
    await fillParentPaths(driveId, kept, searchOptions.parentPathFor);
    return kept;
  }

  return {
    searchDriveItems,
  };
}
