// The selection of the library browser: the selected entries in the order they
// were added and the anchor that Shift ranges start from.

export interface Selectable {
  readonly id: string;
}

export interface Selection<T extends Selectable> {
  readonly items: readonly T[];
  readonly anchorId: string | null;
}

export interface ClickModifiers {
  shift?: boolean;
  /** Ctrl or Cmd. */
  toggle?: boolean;
  /** A checkbox click toggles whatever the modifiers say. */
  forceToggle?: boolean;
}

export function emptySelection<T extends Selectable>(): Selection<T> {
  return { items: [], anchorId: null };
}

function toggled<T extends Selectable>(items: readonly T[], entry: T): T[] {
  return items.some((item) => item.id === entry.id)
    ? items.filter((item) => item.id !== entry.id)
    : [...items, entry];
}

function withAdded<T extends Selectable>(items: readonly T[], added: readonly T[]): T[] {
  const present = new Set(items.map((item) => item.id));
  const result = [...items];
  for (const entry of added) {
    if (present.has(entry.id)) continue;
    present.add(entry.id);
    result.push(entry);
  }
  return result;
}

/** A click on an entry; `rangeList` is what a Shift range runs over, in list order. */
export function selectionClick<T extends Selectable>(
  selection: Selection<T>,
  entry: T,
  rangeList: readonly T[],
  modifiers: ClickModifiers = {},
): Selection<T> {
  let items: T[];
  if (modifiers.shift === true) {
    const from = rangeList.findIndex((item) => item.id === selection.anchorId);
    const to = rangeList.findIndex((item) => item.id === entry.id);
    items =
      selection.anchorId !== null && from >= 0 && to >= 0
        ? withAdded(selection.items, rangeList.slice(Math.min(from, to), Math.max(from, to) + 1))
        : toggled(selection.items, entry);
  } else if (modifiers.toggle === true || modifiers.forceToggle === true) {
    items = toggled(selection.items, entry);
  } else {
    items = [entry];
  }
  return { items, anchorId: entry.id };
}

/** The ids of the selected items, made once for each list of items (selections never change). */
const idSets = new WeakMap<readonly Selectable[], ReadonlySet<string>>();

export function selectedIdSet<T extends Selectable>(selection: Selection<T>): ReadonlySet<string> {
  let ids = idSets.get(selection.items);
  if (ids === undefined) {
    ids = new Set(selection.items.map((item) => item.id));
    idSets.set(selection.items, ids);
  }
  return ids;
}

export function allSelected<T extends Selectable>(
  selection: Selection<T>,
  visible: readonly T[],
): boolean {
  if (visible.length === 0 || selection.items.length < visible.length) return false;
  const ids = selectedIdSet(selection);
  return visible.every((entry) => ids.has(entry.id));
}

/** The header box: all visible entries leave when all are selected, else they all join. */
export function toggleAllVisible<T extends Selectable>(
  selection: Selection<T>,
  visible: readonly T[],
): Selection<T> {
  if (visible.length === 0) return selection;
  const anchorId = visible[0]?.id ?? null;
  if (allSelected(selection, visible)) {
    const hidden = new Set(visible.map((entry) => entry.id));
    return { items: selection.items.filter((item) => !hidden.has(item.id)), anchorId };
  }
  return { items: withAdded(selection.items, visible), anchorId };
}

/** Entries that are gone (deleted) leave the selection, and the anchor with them. */
export function withoutIds<T extends Selectable>(
  selection: Selection<T>,
  ids: Iterable<string>,
): Selection<T> {
  const gone = new Set(ids);
  if (gone.size === 0) return selection;
  return {
    items: selection.items.filter((item) => !gone.has(item.id)),
    anchorId:
      selection.anchorId !== null && gone.has(selection.anchorId) ? null : selection.anchorId,
  };
}

/**
 * The selection once the folder was listed again: a selected entry takes its new record (a
 * rename shows at once), and one no longer listed (moved or deleted meanwhile) leaves it, with
 * the anchor, unless `keepUnlisted` (search results are not the folder's entries).
 */
export function relisted<T extends Selectable>(
  selection: Selection<T>,
  listed: readonly T[],
  keepUnlisted: boolean,
): Selection<T> {
  if (selection.items.length === 0 && selection.anchorId === null) return selection;
  const fresh = new Map(listed.map((item) => [item.id, item]));
  const items: T[] = [];
  for (const item of selection.items) {
    const now = fresh.get(item.id);
    if (now !== undefined) items.push(now);
    else if (keepUnlisted) items.push(item);
  }
  const anchorGone = selection.anchorId !== null && !keepUnlisted && !fresh.has(selection.anchorId);
  if (
    !anchorGone &&
    items.length === selection.items.length &&
    items.every((item, i) => item === selection.items[i])
  )
    return selection;
  return { items, anchorId: anchorGone ? null : selection.anchorId };
}
