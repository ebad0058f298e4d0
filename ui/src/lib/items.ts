// The rules every item operation shares: the one folder-or-file test, and the
// first free "name (n).ext".
import { splitName } from "./graph";

const LAST_NUMBER = 9_999;

/** Entries from other sources (favourites, clipboard) may carry the older folder flags. */
export function isFolderEntry(entry: object): boolean {
  const record = entry as Readonly<Record<string, unknown>>;
  return (
    record.kind === "folder" ||
    record.type === "folder" ||
    record.is_folder === true ||
    record.isFolder === true
  );
}

/** The name itself when free, else the first free "{stem} ({n}){extension}"; exact comparison. */
export function makeUniqueName(
  name: string,
  takenNames: Iterable<string>,
  now: () => number = Date.now,
): string {
  const taken = new Set(takenNames);
  if (!taken.has(name)) return name;
  const { stem, extension } = splitName(name);
  for (let n = 1; n <= LAST_NUMBER; n += 1) {
    const candidate = `${stem} (${n})${extension}`;
    if (!taken.has(candidate)) return candidate;
  }
  return `${stem} (${now()})${extension}`;
}

function sameValue(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const aKeys = Object.keys(a);
  if (aKeys.length !== Object.keys(b).length) return false;
  const aRecord = a as Readonly<Record<string, unknown>>;
  const bRecord = b as Readonly<Record<string, unknown>>;
  return aKeys.every((key) => Object.hasOwn(bRecord, key) && sameValue(aRecord[key], bRecord[key]));
}

/**
 * `next` with each entry that equals, field for field, the entry of the same id in `previous`
 * replaced by that earlier object, so that views drawn from it skip what did not change; when
 * every entry is kept in the same order, `previous` itself.
 */
export function keepUnchangedEntries<T extends { id: string }>(
  previous: readonly T[],
  next: readonly T[],
): readonly T[] {
  if (previous.length === 0) return next;
  const earlier = new Map(previous.map((entry) => [entry.id, entry]));
  let allKept = previous.length === next.length;
  const kept = next.map((entry, index) => {
    const old = earlier.get(entry.id);
    const same = old !== undefined && sameValue(old, entry);
    if (!same || previous[index] !== old) allKept = false;
    return same ? old : entry;
  });
  return allKept ? previous : kept;
}
