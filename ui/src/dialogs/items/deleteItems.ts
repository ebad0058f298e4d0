// One run of "Excluir": items go to the site's recycle bin one after another;
// what failed is reported by name, what went is handed back by id.
import type { GraphClient, LibraryEntry } from "../../lib/graph";
import type { Summary } from "./moveItems";

export interface DeleteOutcome {
  deletedIds: string[];
  failedNames: string[];
}

export async function deleteItems(
  graph: Pick<GraphClient, "deleteItem">,
  items: readonly LibraryEntry[],
): Promise<DeleteOutcome> {
  const outcome: DeleteOutcome = { deletedIds: [], failedNames: [] };
  for (const item of items) {
    try {
      await graph.deleteItem(item.driveId, item.id);
      outcome.deletedIds.push(item.id);
    } catch (error) {
      console.error("Delete failed for item", error);
      outcome.failedNames.push(item.name);
    }
  }
  return outcome;
}

export const FAILED_NAMES_SHOWN = 3;

/** The notifications of a finished run, in the order they are raised. */
export function deleteSummaries(asked: number, outcome: DeleteOutcome): Summary[] {
  const deleted = outcome.deletedIds.length;
  const failed = outcome.failedNames.length;
  const summaries: Summary[] = [];
  if (deleted > 0) {
    if (asked === 1) {
      summaries.push({
        title: "Sucesso",
        description: "Item movido para a lixeira.",
        type: "success",
      });
    } else {
      const tail = failed > 0 ? ` (falhou para ${failed})` : "";
      summaries.push({
        title: "Sucesso",
        description: `${deleted} item(ns) movido(s) para a lixeira.${tail}`,
        type: failed > 0 ? "warning" : "success",
      });
    }
  }
  if (failed > 0) {
    const names = outcome.failedNames.slice(0, FAILED_NAMES_SHOWN).join(", ");
    summaries.push({
      title: "Erro ao excluir",
      description: `Não foi possível excluir: ${names}${failed > FAILED_NAMES_SHOWN ? "..." : ""}`,
      type: "error",
    });
  }
  return summaries;
}
