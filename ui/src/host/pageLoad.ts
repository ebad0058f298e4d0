// What the host says about this load of the page through its address.

/**
 * The load parameter the host adds when it loads a window's page again after
 * the page's web process ended under it (a crash, its memory limit, a kill):
 * "index.html?reloadedAfterFailure=1".
 */
export const PAGE_RELOADED_PARAM = "reloadedAfterFailure";

let reloadedAfterFailure: boolean | null = null;

/**
 * True once per load when the host loaded the page again after a failure:
 * the first call reads the parameter and takes it out of the address (so that
 * a later reload of the page by the user does not count), later calls answer
 * false.
 */
export function takePageReloadedAfterFailure(): boolean {
  if (reloadedAfterFailure !== null) return false;
  const url = new URL(window.location.href);
  reloadedAfterFailure = url.searchParams.get(PAGE_RELOADED_PARAM) === "1";
  if (url.searchParams.has(PAGE_RELOADED_PARAM)) {
    url.searchParams.delete(PAGE_RELOADED_PARAM);
    window.history.replaceState(window.history.state, "", url.toString());
  }
  return reloadedAfterFailure;
}

/** Forgets what was read, as a new load of the page would (for tests). */
export function resetPageLoadForTests(): void {
  reloadedAfterFailure = null;
}
