// One run of "Mover aqui": every item is moved on its own, one after another,
// so one failure or cancelled conflict never stops the others.
import type { GraphClient, LibraryEntry } from "../../lib/graph";
import type { NotificationType } from "../../lib/notifications";
import { isNameConflict } from "../../lib/errors";
import { makeUniqueName } from "../../lib/items";

export type ConflictChoice = "cancel" | "keep_both" | "overwrite";

export type MoveGraph = Pick<GraphClient, "moveItem" | "listDriveItems" | "deleteItem">;

export type Notify = (title: string, description: string, type: NotificationType) => void;

export interface MoveTally {
  moved: number;
  failed: number;
  cancelled: number;
}

export interface MoveRun {
  graph: MoveGraph;
  driveId: string;
  items: readonly LibraryEntry[];
  targetId: string;
  /** The destination as the user sees it, for the conflict question. */
  destinationName: string;
  /** Asks the user how to settle a name conflict of one item. */
  askConflict: (fileName: string, destinationName: string) => Promise<ConflictChoice>;
  notify: Notify;
  now?: () => number;
}

export const KEEP_BOTH_ATTEMPTS = 5;

type Outcome = keyof MoveTally;

async function replaceExisting(run: MoveRun, item: LibraryEntry): Promise<Outcome> {
  const { graph, driveId, targetId } = run;
  try {
    const entries = await graph.listDriveItems(driveId, targetId);
    const existing = entries.find((entry) => entry.name === item.name);
    if (existing === undefined) {
      run.notify(
        "Não foi possível substituir",
        "Não encontrei o item existente na pasta de destino. Atualize a lista e tente novamente.",
        "warning",
      );
      return "failed";
    }
    // The clash is the item itself (already in that folder): deleting it would
    // throw away what is being moved, and it already sits where it was asked to go.
    if (existing.id === item.id) return "moved";
    await graph.deleteItem(driveId, existing.id);
    await graph.moveItem(driveId, item.id, targetId);
    return "moved";
  } catch (error) {
    console.error("Replace-on-move failed", error);
    return "failed";
  }
}

async function moveUnderFreeName(run: MoveRun, item: LibraryEntry): Promise<Outcome> {
  const { graph, driveId, targetId } = run;
  let taken: Set<string>;
  try {
    taken = new Set((await graph.listDriveItems(driveId, targetId)).map((entry) => entry.name));
  } catch (error) {
    console.error("Rename-on-move failed", error);
    return "failed";
  }
  for (let attempt = 0; attempt < KEEP_BOTH_ATTEMPTS; attempt += 1) {
    const name = makeUniqueName(item.name, taken, run.now);
    try {
      await graph.moveItem(driveId, item.id, targetId, { name });
      return "moved";
    } catch (error) {
      if (!isNameConflict(error)) {
        console.error("Rename-on-move failed", error);
        return "failed";
      }
      taken.add(name);
    }
  }
  run.notify(
    "Ainda existe conflito",
    "Não foi possível encontrar um nome livre automaticamente. Tente novamente.",
    "warning",
  );
  return "failed";
}

async function moveOne(run: MoveRun, item: LibraryEntry): Promise<Outcome> {
  try {
    await run.graph.moveItem(run.driveId, item.id, run.targetId);
    return "moved";
  } catch (error) {
    if (!isNameConflict(error)) {
      console.error("Move failed for item", error);
      return "failed";
    }
  }
  const choice = await run.askConflict(item.name, run.destinationName);
  if (choice === "overwrite") return replaceExisting(run, item);
  if (choice === "keep_both") return moveUnderFreeName(run, item);
  return "cancelled";
}

export async function moveItems(run: MoveRun): Promise<MoveTally> {
  const tally: MoveTally = { moved: 0, failed: 0, cancelled: 0 };
  for (const item of run.items) {
    tally[await moveOne(run, item)] += 1;
  }
  return tally;
}

export interface Summary {
  title: string;
  description: string;
  type: NotificationType;
}

export function moveSummary({ moved, failed, cancelled }: MoveTally): Summary {
  if (moved > 0 && failed === 0 && cancelled === 0) {
    return {
      title: "Sucesso",
      description: `${moved} item(ns) movido(s) com sucesso.`,
      type: "success",
    };
  }
  if (moved > 0) {
    const parts = [`${moved} ok`];
    if (failed > 0) parts.push(`${failed} falharam`);
    if (cancelled > 0) parts.push(`${cancelled} cancelados`);
    return {
      title: "Movimentação parcial",
      description: `${parts.join(" / ")}.`,
      type: failed > 0 ? "warning" : "info",
    };
  }
  if (cancelled > 0 && failed === 0) {
    return { title: "Cancelado", description: "Movimentação cancelada.", type: "info" };
  }
  return {
    title: "Erro ao mover",
    description: "Não foi possível mover os itens selecionados. Verifique as permissões.",
    type: "error",
  };
}
