// One run of "Mover aqui": every item is moved on its own, one after another, with the one move
// rule, so one failure or cancelled conflict never stops the others. The run tells its own
// failures and counts each item.
import type { LibraryEntry } from "../../lib/graph";
import type { NotificationType } from "../../lib/notifications";
import {
  movingEntry,
  moveWithConflict,
  type ConflictChoice,
  type ConflictQuestion,
  type MoveGraph,
  type MoveResult,
  type MoveStep,
} from "../../lib/moves";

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

/** The console's line for a failure at each step. */
const FAILED_AT: Readonly<Record<MoveStep, string>> = {
  move: "Move failed for item",
  overwrite: "Replace-on-move failed",
  keep_both: "Rename-on-move failed",
};

/**
 * What one item's result counts as. An item already in the destination counts as moved: it sits
 * where the user asked it to go.
 */
function counted(run: MoveRun, result: MoveResult): keyof MoveTally {
  switch (result.kind) {
    case "moved":
    case "skipped":
      return "moved";
    case "cancelled":
      return "cancelled";
    case "failed":
      break;
  }
  if (result.failure === "nothingToReplace") {
    run.notify(
      "Não foi possível substituir",
      "Não encontrei o item existente na pasta de destino. Atualize a lista e tente novamente.",
      "warning",
    );
  } else if (result.failure === "noFreeName") {
    run.notify(
      "Ainda existe conflito",
      "Não foi possível encontrar um nome livre automaticamente. Tente novamente.",
      "warning",
    );
  } else {
    console.error(FAILED_AT[result.step], result.error);
  }
  return "failed";
}

export async function moveItems(run: MoveRun): Promise<MoveTally> {
  const tally: MoveTally = { moved: 0, failed: 0, cancelled: 0 };
  const context = {
    graph: run.graph,
    libraryId: run.driveId,
    ask: ({ item }: ConflictQuestion) => run.askConflict(item.name, run.destinationName),
    ...(run.now === undefined ? {} : { now: run.now }),
  };
  for (const item of run.items) {
    const result = await moveWithConflict(
      context,
      movingEntry(item),
      run.targetId,
      run.destinationName,
    );
    tally[counted(run, result)] += 1;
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
