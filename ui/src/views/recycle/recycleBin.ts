// What the recycle bin shows and says: the entries matching the search text,
// the type column, and the notice after restoring a selection.
import { nonBlank } from "../../lib/json";
import { splitName, type RecycleBinEntry } from "../../lib/graph";
import type { NotificationType } from "../../lib/notifications";

/** Entries whose name or former folder holds the search text; all of them for a blank one. */
export function visibleEntries(
  entries: readonly RecycleBinEntry[],
  searchQuery: string,
): readonly RecycleBinEntry[] {
  const query = searchQuery.trim().toLowerCase();
  if (query === "") return entries;
  return entries.filter((entry) =>
    `${entry.name} ${entry.deletedFromLocation ?? ""}`.toLowerCase().includes(query),
  );
}

export function entryType(entry: RecycleBinEntry): string {
  if (entry.isFolder === true) return "Pasta";
  const { extension } = splitName(entry.name);
  return extension === "" ? "Arquivo" : extension.slice(1).toUpperCase();
}

/** The failure's own message when it has one, else the fallback. */
export function failureText(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message : error;
  return nonBlank(message) ?? fallback;
}

export interface Notice {
  type: NotificationType;
  title: string;
  description: string;
}

export function batchRestoreNotice(restored: number, failed: number): Notice {
  if (failed === 0) {
    return {
      type: "success",
      title: "Restaurado",
      description: `${restored} item(ns) restaurado(s) com sucesso.`,
    };
  }
  if (restored > 0) {
    return {
      type: "warning",
      title: "Restauração parcial",
      description: `${restored} ok / ${failed} falharam.`,
    };
  }
  return {
    type: "error",
    title: "Falha ao restaurar",
    description: "Nenhum item pôde ser restaurado.",
  };
}
