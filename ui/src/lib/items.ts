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
