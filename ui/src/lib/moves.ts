// Moving entries of a library into another folder: the one move that settles a name clash with
// the user (drag moves and the Move-to dialog), the undo list the drag moves leave, and the entry
// data another page's drop carries.
import { isNameConflict } from "./errors";
import type { GraphClient, LibraryEntry } from "./graph";
import { isFolderEntry, makeUniqueName } from "./items";
import { asArray, asRecord, parseJson, text } from "./json";

export const ROOT_FOLDER = "root";
/** How many free names "Manter ambos" tries before it gives up. */
export const KEEP_BOTH_TRIES = 5;
export const UNDO_LIMIT = 10;
/** The data type of entries dragged between pages of the program. */
export const ENTRY_DRAG_TYPE = "application/brivanta-item";

/** The drag moves' line under the question. */
export const MOVE_CONFLICT_MESSAGE =
  "Já existe um item com o mesmo nome no destino. Escolha como resolver ao mover.";

/** The answers of a name-conflict question (moves, dropped files, uploads, the Office save). */
export type ConflictChoice = "cancel" | "keep_both" | "overwrite";

export type MoveGraph = Pick<GraphClient, "moveItem" | "listDriveItems" | "deleteItem">;

/** The entry being moved: its id, name, whether it is a folder and the folder it is in. */
export interface MovingEntry {
  id: string;
  name: string;
  isFolder: boolean;
  parentId?: string;
}

/** What the user is asked: the entry, where it goes, and the entry there that holds its name. */
export interface ConflictQuestion {
  item: MovingEntry;
  destinationName: string;
  /** The destination's entry of that name, when the listing before the question had it. */
  existing: LibraryEntry | undefined;
}

export interface MoveContext {
  graph: MoveGraph;
  libraryId: string;
  ask: (question: ConflictQuestion) => Promise<ConflictChoice>;
  /** The clock of the last-resort free name. */
  now?: () => number;
}

/** Where a move failed: the move itself, or the answer "overwrite" or "keep_both". */
export type MoveStep = "move" | "overwrite" | "keep_both";

/**
 * How one move ended. "skipped": the entry already is in the destination (nothing asked,
 * nothing moved). A failure says which: nothing left to replace, no free name after the tries,
 * or another error (with the step it came in).
 */
export type MoveResult =
  | { kind: "moved" }
  | { kind: "cancelled" }
  | { kind: "skipped" }
  | { kind: "failed"; failure: "nothingToReplace" }
  | { kind: "failed"; failure: "noFreeName" }
  | { kind: "failed"; failure: "other"; step: MoveStep; error: unknown };

const MOVED: MoveResult = { kind: "moved" };

/** The entry as the move needs it. */
export function movingEntry(entry: LibraryEntry): MovingEntry {
  return {
    id: entry.id,
    name: entry.name,
    isFolder: isFolderEntry(entry),
    ...(entry.parentId === undefined ? {} : { parentId: entry.parentId }),
  };
}

function kindWord(isFolder: boolean): string {
  return isFolder ? "uma pasta" : "um arquivo";
}

/**
 * The drag moves' line under the question: when the entry that would be replaced is a folder and
 * the moved one a file (or the other way round), the user is told before choosing.
 */
export function dragMoveMessage({ item, existing }: ConflictQuestion): string {
  if (existing === undefined || isFolderEntry(existing) === item.isFolder) {
    return MOVE_CONFLICT_MESSAGE;
  }
  return (
    `${MOVE_CONFLICT_MESSAGE} Atenção: o item existente no destino é ${kindWord(!item.isFolder)}` +
    ` e o item movido é ${kindWord(item.isFolder)}; "Salvar por cima" apaga o existente.`
  );
}

/** The entry of the destination that holds the name: same name exactly, another id. */
function clashOf(entries: readonly LibraryEntry[], item: MovingEntry): LibraryEntry | undefined {
  return entries.find((entry) => entry.name === item.name && entry.id !== item.id);
}

async function replaceClash(
  { graph, libraryId }: MoveContext,
  item: MovingEntry,
  destinationId: string,
): Promise<MoveResult> {
  // Listed again: the folder may have changed while the question was open.
  const existing = clashOf(await graph.listDriveItems(libraryId, destinationId), item);
  if (existing === undefined) return { kind: "failed", failure: "nothingToReplace" };
  await graph.deleteItem(libraryId, existing.id);
  await graph.moveItem(libraryId, item.id, destinationId);
  return MOVED;
}

async function moveUnderFreeName(
  { graph, libraryId, now }: MoveContext,
  item: MovingEntry,
  destinationId: string,
): Promise<MoveResult> {
  const taken = new Set((await graph.listDriveItems(libraryId, destinationId)).map((e) => e.name));
  for (let attempt = 0; attempt < KEEP_BOTH_TRIES; attempt += 1) {
    const name = makeUniqueName(item.name, taken, now);
    try {
      await graph.moveItem(libraryId, item.id, destinationId, { name });
      return MOVED;
    } catch (error) {
      if (!isNameConflict(error)) throw error;
      taken.add(name);
    }
  }
  return { kind: "failed", failure: "noFreeName" };
}

/**
 * Moves one entry into the destination; on a name clash asks the user: cancel, replace the
 * entry of the destination that holds the name (never the moved entry itself) or keep both under
 * the first free name. An entry already in the destination is left alone before anything is
 * asked. Never throws: a failure comes back as which one it was.
 */
export async function moveWithConflict(
  context: MoveContext,
  item: MovingEntry,
  destinationId: string,
  destinationName: string,
): Promise<MoveResult> {
  const { graph, libraryId } = context;
  // A folder not known is not taken for the root: the listing below tells.
  if (item.parentId === destinationId || item.id === destinationId) return { kind: "skipped" };
  let step: MoveStep = "move";
  try {
    try {
      await graph.moveItem(libraryId, item.id, destinationId);
      return MOVED;
    } catch (error) {
      if (!isNameConflict(error)) throw error;
    }
    const before = await graph.listDriveItems(libraryId, destinationId);
    if (before.some((entry) => entry.id === item.id)) return { kind: "skipped" };
    const choice = await context.ask({ item, destinationName, existing: clashOf(before, item) });
    if (choice === "cancel") return { kind: "cancelled" };
    step = choice;
    return choice === "overwrite"
      ? await replaceClash(context, item, destinationId)
      : await moveUnderFreeName(context, item, destinationId);
  } catch (error) {
    return { kind: "failed", failure: "other", step, error };
  }
}

// ---- the undo list ----------------------------------------------------------

export interface MoveUndoRecord {
  kind: "move";
  libraryId: string;
  /** The first moved entry's folder. */
  fromFolderId: string;
  toFolderId: string;
  itemIds: readonly string[];
  itemNames: readonly string[];
  /** Each moved entry's own folder, in the order of `itemIds`. */
  origins: readonly string[];
}

export interface MovedEntry {
  id: string;
  name: string;
  /** The folder it was moved out of. */
  origin: string;
}

export function undoRecord(
  libraryId: string,
  toFolderId: string,
  moved: readonly MovedEntry[],
): MoveUndoRecord {
  return {
    kind: "move",
    libraryId,
    fromFolderId: moved[0]?.origin ?? ROOT_FOLDER,
    toFolderId,
    itemIds: moved.map((m) => m.id),
    itemNames: moved.map((m) => m.name),
    origins: moved.map((m) => m.origin),
  };
}

/** The list with the record added last; beyond the limit the oldest go. */
export function pushUndo(
  list: readonly MoveUndoRecord[],
  record: MoveUndoRecord,
): MoveUndoRecord[] {
  return [...list, record].slice(-UNDO_LIMIT);
}

export type UndoResult =
  { kind: "empty" } | { kind: "otherLibrary" } | { kind: "undone"; returned: number };

/**
 * Undoes the newest record when it belongs to the library shown: each entry back to its own
 * folder, one after another; failures are handed to `onFailure` and skipped. `take` removes
 * the newest record from the list.
 */
export async function undoNewest(
  list: readonly MoveUndoRecord[],
  libraryId: string,
  graph: Pick<GraphClient, "moveItem">,
  take: () => void,
  onFailure: (error: unknown) => void,
): Promise<UndoResult> {
  const record = list.at(-1);
  if (record === undefined) return { kind: "empty" };
  if (record.libraryId !== libraryId) return { kind: "otherLibrary" };
  take();
  let returned = 0;
  for (const [index, id] of record.itemIds.entries()) {
    try {
      await graph.moveItem(libraryId, id, record.origins[index] ?? record.fromFolderId);
      returned += 1;
    } catch (error) {
      onFailure(error);
    }
  }
  return { kind: "undone", returned };
}

// ---- entries dropped from another page ----------------------------------------

/**
 * The entries of a drop in the program's own data type, read as untrusted JSON: a list of records
 * with a text `id` and `name`, and, when a `driveId` is given, the library shown. Anything else
 * gives none, so nothing moves.
 */
export function droppedEntries(raw: string, libraryId: string): MovingEntry[] {
  const parsed = parseJson(raw);
  if (!Array.isArray(parsed) || parsed.length === 0) return [];
  const entries: MovingEntry[] = [];
  for (const value of asArray(parsed)) {
    const record = asRecord(value);
    const id = text(record.id);
    const name = text(record.name);
    if (id === undefined || id === "" || name === undefined) return [];
    if (record.driveId !== undefined && record.driveId !== libraryId) return [];
    const parentId = text(record.parentId) ?? text(record.parent_id);
    if (
      (record.parentId !== undefined || record.parent_id !== undefined) &&
      parentId === undefined
    ) {
      return [];
    }
    entries.push({
      id,
      name,
      isFolder: isFolderEntry(record),
      ...(parentId === undefined ? {} : { parentId }),
    });
  }
  return entries;
}
