// The page's Microsoft Graph operations. Requests go from the page itself
// with the session's access token; every reply becomes one of the interface's
// records and every failure a GraphApiError (or a plain error with a fixed text).
// Each resource's requests live in a module of their own over one shared core.
import { createGraphCore, type GraphClientOptions } from "./core";
import { itemRequests } from "./items";
import { recycleBinRequests } from "./recycleBin";
import { searchRequests } from "./search";
import { sharingRequests } from "./sharing";
import { siteRequests } from "./sites";
import { versionRequests } from "./versions";

export { quoteForGraph, type FetchLike, type GraphClientOptions } from "./core";
export {
  LISTING_MAX_REQUESTS,
  LISTING_PAGE_SIZE,
  type ConflictBehavior,
  type UploadedItem,
  type UploadFile,
} from "./items";
export {
  PARENT_LOOKUP_BATCH,
  SEARCH_DEFAULT_MAX_ITEMS,
  SEARCH_MAX_FURTHER_PAGES,
  type ParentPathChoice,
  type SearchOptions,
} from "./search";
export {
  shareIdOf,
  type GrantOptions,
  type InviteOptions,
  type LinkResult,
  type ShareLinkOptions,
} from "./sharing";
export type { RestoreVersionOptions } from "./versions";

export function createGraphClient(options: GraphClientOptions) {
  const core = createGraphCore(options);
  const items = itemRequests(core);
  return {
    ...siteRequests(core),
    ...items,
    ...searchRequests(core),
    ...versionRequests(core, items),
    ...recycleBinRequests(core),
    ...sharingRequests(core),
  };
}

export type GraphClient = ReturnType<typeof createGraphClient>;
