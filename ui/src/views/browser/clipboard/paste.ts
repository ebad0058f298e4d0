// The browser's own clipboard of entries: cut or copy inside one library,
// paste into the current folder, and the answers of the paste-conflict dialog.
import { isNameConflict } from "../../../lib/errors";
import type { LibraryEntry } from "../../../lib/graph";
import type { MovedEntry } from "../../../lib/moves";
import type { NotificationType } from "../../../lib/notifications";
import { ROOT_ID } from "../navigation/history";

export interface ItemClipboard {
  action: "cut" | "copy";
  items: readonly LibraryEntry[];
  libraryId: string;
}

export interface PasteConflict {
  action: "cut" | "copy";
  item: LibraryEntry;
  libraryId: string;
  targetFolderId: string;
  targetFolderName: string;
  /** What the paste moved before it met the clash: undone together with the entry itself. */
  moved: readonly MovedEntry[];
}

export interface PasteTarget {
  libraryId: string;
  folderId: string;
  folderName: string;
}

export interface PasteGraph {
  moveItem(
    driveId: string,
    itemId: string,
    targetFolderId: string,
    options?: { name?: string },
  ): Promise<void>;
  copyItem(
    driveId: string,
    itemId: string,
    targetFolderId: string,
    options?: {
      name?: string;
      conflictBehavior?: "fail" | "replace" | "rename";
      signal?: AbortSignal;
    },
  ): Promise<void>;
  deleteItem(driveId: string, itemId: string): Promise<void>;
}

export type Notify = (title: string, description: string, type: NotificationType) => void;

/** The move a cut-and-paste made, as the undo list keeps it: each entry with its own folder. */
export interface PastedMove {
  libraryId: string;
  targetFolderId: string;
  entries: MovedEntry[];
}

export type PasteOutcome =
  | { kind: "refused" }
  | { kind: "conflict"; conflict: PasteConflict }
  | { kind: "done"; move: PastedMove | null; copies: number };

function movedEntry(item: LibraryEntry, name: string): MovedEntry {
  return { id: item.id, name, origin: item.parentId ?? ROOT_ID };
}

function pastedMove(
  libraryId: string,
  targetFolderId: string,
  entries: MovedEntry[],
): PastedMove | null {
  return entries.length === 0 ? null : { libraryId, targetFolderId, entries };
}

export function cutOrCopy(
  action: "cut" | "copy",
  items: readonly LibraryEntry[],
  libraryId: string,
  notify: Notify,
): ItemClipboard {
  const count = String(items.length);
  if (action === "cut") {
    notify("Itens recortados", `${count} item(s) pronto(s) para mover.`, "info");
  } else {
    notify("Itens copiados", `${count} item(s) copiado(s).`, "info");
  }
  return { action, items: [...items], libraryId };
}

/**
 * Pastes the clipboard's entries into the target one after another, each copy awaited in its
 * monitor. A name conflict, also one a copy's monitor reports, stops there and hands the entry
 * to the dialog; any other failure is told and the paste goes on. Once `signal` aborts (the
 * view went), no further entry is pasted and a copy's monitor is no longer read.
 */
export async function pasteItems(
  clipboard: ItemClipboard,
  target: PasteTarget,
  graph: PasteGraph,
  notify: Notify,
  signal?: AbortSignal,
): Promise<PasteOutcome> {
  if (clipboard.libraryId !== target.libraryId) {
    notify("Não foi possível colar", "Cole apenas dentro da mesma biblioteca.", "warning");
    return { kind: "refused" };
  }
  notify("Colando itens...", `Processando ${String(clipboard.items.length)} item(s).`, "info");
  const moved: MovedEntry[] = [];
  let copies = 0;
  for (const item of clipboard.items) {
    if (signal?.aborted) break;
    try {
      if (clipboard.action === "cut") {
        await graph.moveItem(item.driveId, item.id, target.folderId);
        moved.push(movedEntry(item, item.name));
      } else {
        await graph.copyItem(item.driveId, item.id, target.folderId, {
          conflictBehavior: "fail",
          ...(signal ? { signal } : {}),
        });
        copies += 1;
      }
    } catch (error) {
      if (isNameConflict(error)) {
        return {
          kind: "conflict",
          conflict: {
            action: clipboard.action,
            item,
            libraryId: clipboard.libraryId,
            targetFolderId: target.folderId,
            targetFolderName: target.folderName,
            moved,
          },
        };
      }
      notify("Erro ao colar", `Falha ao processar item: ${item.name}`, "error");
    }
  }
  const move = pastedMove(clipboard.libraryId, target.folderId, moved);
  if (move !== null) {
    notify("Movimentação concluída", `${String(moved.length)} item(s) movido(s).`, "success");
  }
  if (copies > 0) {
    notify(
      "Cópia iniciada",
      `${String(copies)} item(s) copiado(s). Pode levar alguns segundos para aparecer.`,
      "success",
    );
  }
  return { kind: "done", move, copies };
}

/** "Renomear e colar": true when it went through (then the listing is refreshed). */
export async function pasteRenamed(
  conflict: PasteConflict,
  newName: string,
  graph: PasteGraph,
  notify: Notify,
): Promise<boolean> {
  const name = newName.trim();
  if (name === "") {
    notify("Nome inválido", "Informe um nome para renomear antes de colar.", "warning");
    return false;
  }
  const { item, targetFolderId } = conflict;
  try {
    if (conflict.action === "cut") {
      await graph.moveItem(item.driveId, item.id, targetFolderId, { name });
      notify("Movido com novo nome", `O item foi movido como "${name}".`, "success");
    } else {
      await graph.copyItem(item.driveId, item.id, targetFolderId, {
        name,
        conflictBehavior: "fail",
      });
      notify("Copiado com novo nome", `Uma cópia foi criada como "${name}".`, "success");
    }
    return true;
  } catch (error) {
    if (isNameConflict(error)) {
      notify(
        "Ainda existe conflito",
        "Já existe um item com esse novo nome. Escolha outro nome.",
        "warning",
      );
    } else {
      notify("Erro", "Falha ao renomear e colar o item.", "error");
    }
    return false;
  }
}

/** "Substituir o que já existe": the entry of the same name in the folder goes first. */
export async function pasteReplacing(
  conflict: PasteConflict,
  loaded: readonly LibraryEntry[],
  graph: PasteGraph,
  notify: Notify,
): Promise<boolean> {
  const { item, targetFolderId } = conflict;
  const existing = loaded.find((entry) => entry.name === item.name && entry.id !== item.id);
  if (existing === undefined) {
    notify(
      "Não foi possível substituir",
      "Não encontrei o item existente na pasta atual.",
      "warning",
    );
    return false;
  }
  try {
    await graph.deleteItem(existing.driveId, existing.id);
    if (conflict.action === "cut") {
      await graph.moveItem(item.driveId, item.id, targetFolderId);
      notify("Substituído", `O item "${item.name}" substituiu o existente.`, "success");
    } else {
      await graph.copyItem(item.driveId, item.id, targetFolderId, { conflictBehavior: "fail" });
      notify(
        "Substituído",
        `Uma nova cópia de "${item.name}" foi criada substituindo o existente.`,
        "success",
      );
    }
    return true;
  } catch {
    notify("Erro", "Falha ao substituir o item existente.", "error");
    return false;
  }
}

/**
 * The conflict dialog's answer carried out. `pasted` is true when the entry went in (then the
 * listing is refreshed); `move` is what the whole paste moved, for the undo list: the entries
 * moved before the clash, and after a cut the entry itself when it went in (under its new name
 * after a rename). A cancel keeps what moved before the clash undoable.
 */
export async function answerConflict(
  choice: "rename" | "replace" | "cancel",
  conflict: PasteConflict,
  newName: string,
  loaded: readonly LibraryEntry[],
  graph: PasteGraph,
  notify: Notify,
): Promise<{ pasted: boolean; move: PastedMove | null }> {
  let pasted = false;
  if (choice === "rename") pasted = await pasteRenamed(conflict, newName, graph, notify);
  if (choice === "replace") pasted = await pasteReplacing(conflict, loaded, graph, notify);
  const moved = [...conflict.moved];
  if (pasted && conflict.action === "cut") {
    moved.push(
      movedEntry(conflict.item, choice === "rename" ? newName.trim() : conflict.item.name),
    );
  }
  return { pasted, move: pastedMove(conflict.libraryId, conflict.targetFolderId, moved) };
}
