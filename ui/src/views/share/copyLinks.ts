// "Copiar link": the web address of one entry, or of every selected entry that has one.
import type { LibraryEntry } from "../../lib/graph";
import type { NotificationType } from "../../lib/notifications";

export interface CopyDeps {
  copy: (text: string) => Promise<void>;
  notify: (title: string, text: string, type: NotificationType) => void;
}

export async function copyEntryLink(deps: CopyDeps, entry: LibraryEntry): Promise<void> {
  if (entry.webUrl === undefined || entry.webUrl === "") {
    deps.notify("Sem link disponível", "Este item não tem link do SharePoint disponível.", "info");
    return;
  }
  await deps.copy(entry.webUrl);
  deps.notify("Link copiado", `O link de "${entry.name}" foi copiado.`, "success");
}

export async function copySelectionLinks(
  deps: CopyDeps,
  entries: readonly LibraryEntry[],
): Promise<void> {
  const links = entries.map((e) => e.webUrl ?? "").filter((link) => link !== "");
  if (links.length === 0) {
    deps.notify(
      "Sem link disponível",
      "Nenhum item selecionado tem link para o SharePoint.",
      "info",
    );
    return;
  }
  await deps.copy(links.join("\n"));
  deps.notify(
    "Link copiado",
    `${String(links.length)} link(s) copiado(s) para a área de transferência.`,
    "success",
  );
}
