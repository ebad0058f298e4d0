// The repeat guard of drops: the program's own drag-out copies and paths named twice are left
// out, and the same set dropped again within REPEAT_WINDOW_MS is taken once.

const DRAG_CACHE = /[\\/]brivanta[\\/]drag-cache[\\/]/i;

/** The program's own drag-out copies: dropping them back does nothing. */
export function isDragCachePath(path: string): boolean {
  return DRAG_CACHE.test(path);
}

function samePathKey(path: string): string {
  return path.replaceAll("\\", "/").toLowerCase();
}

/** The dropped paths without drag-cache copies and without repeats (the first one stays). */
export function keptDropPaths(paths: readonly string[]): string[] {
  const seen = new Set<string>();
  const kept: string[] = [];
  for (const path of paths) {
    if (isDragCachePath(path)) continue;
    const key = samePathKey(path);
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(path);
  }
  return kept;
}

export const REPEAT_WINDOW_MS = 10_000;

export function dropSetKey(paths: readonly string[]): string {
  return paths.map(samePathKey).sort().join("||");
}

/**
 * The repeat guard: false when the same set was accepted less than 10 s ago; otherwise the set
 * is recorded as accepted now. Entries older than the window are purged first.
 */
export function acceptDropSet(recent: Map<string, number>, key: string, now: number): boolean {
  for (const [seen, at] of recent) if (now - at >= REPEAT_WINDOW_MS) recent.delete(seen);
  const last = recent.get(key);
  if (last !== undefined && now - last < REPEAT_WINDOW_MS) return false;
  recent.set(key, now);
  return true;
}
