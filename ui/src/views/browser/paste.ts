// The browser's own clipboard of entries: cut or copy inside one library,
// paste into the current folder, and the answers of the paste-conflict dialog.
import { isNameConflict } from "../../lib/errors";
import type { LibraryEntry } from "../../lib/graph";
import type { NotificationType } from "../../lib/notifications";
import { ROOT_ID } from "./history";

export interface ItemClipboard {
  action: "cut" | "copy";
  items: readonly LibraryEntry[];
  libraryId: string;
}

export interface PasteConflict {
  action: "cut" | "copy";
  item: LibraryEntry;
  targetFolderId: string;
  targetFolderName: string;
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
    options?: { name?: string; conflictBehavior?: "fail" | "replace" | "rename" },
  ): Promise<void>;
  deleteItem(driveId: string, itemId: string): Promise<void>;
}

export type Notify = (title: string, description: string, type: NotificationType) => void;

/** The move a cut-and-paste made, as the undo list keeps it. */
export interface PastedMove {
  libraryId: string;
  sourceFolderId: string;
  targetFolderId: string;
  itemIds: string[];
  itemNames: string[];
}

export type PasteOutcome =
  | { kind: "refused" }
  | { kind: "conflict"; conflict: PasteConflict }
  | { kind: "done"; move: PastedMove | null; copies: number };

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
 * Pastes the clipboard's entries into the target one after another. A name
 * conflict stops there and hands the entry to the dialog; any other failure
 * is told and the paste goes on.
 */
export async function pasteItems(
  clipboard: ItemClipboard,
  target: PasteTarget,
  graph: PasteGraph,
  notify: Notify,
): Promise<PasteOutcome> {
  if (clipboard.libraryId !== target.libraryId) {
    notify("Não foi possível colar", "Cole apenas dentro da mesma biblioteca.", "warning");
    return { kind: "refused" };
  }
  notify("Colando itens...", `Processando ${String(clipboard.items.length)} item(s).`, "info");
  const movedIds: string[] = [];
  const movedNames: string[] = [];
  let copies = 0;
  for (const item of clipboard.items) {
    try {
      if (clipboard.action === "cut") {
        await graph.moveItem(item.driveId, item.id, target.folderId);
        movedIds.push(item.id);
        movedNames.push(item.name);
      } else {
        await graph.copyItem(item.driveId, item.id, target.folderId, { conflictBehavior: "fail" });
        copies += 1;
      }
    } catch (error) {
      if (isNameConflict(error)) {
        return {
          kind: "conflict",
          conflict: {
            action: clipboard.action,
            item,
            targetFolderId: target.folderId,
            targetFolderName: target.folderName,
          },
        };
      }
      notify("Erro ao colar", `Falha ao processar item: ${item.name}`, "error");
    }
  }
  let move: PastedMove | null = null;
  if (movedIds.length > 0) {
    move = {
      libraryId: clipboard.libraryId,
      sourceFolderId: clipboard.items[0]?.parentId ?? ROOT_ID,
      targetFolderId: target.folderId,
      itemIds: movedIds,
      itemNames: movedNames,
    };
    notify("Movimentação concluída", `${String(movedIds.length)} item(s) movido(s).`, "success");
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
