// Opening a document: in its desktop app (an Office document through its Office link, any other
// through a local copy the host keeps six hours), or its web address, through the shell.
import { freshWebAddress, officeLink, officePrefix } from "../../lib/documentRules";
import type { GraphClient } from "../../lib/graph";
import { asRecord, text } from "../../lib/json";
import { invoke, isInsideHost, shellOpen } from "../../host";
import { PREFIX, type DocumentAction, type Notify } from "./table";

const CACHE_TTL_SECONDS = 21_600;

function openInNewTab(address: string): void {
  window.open(address, "_blank", "noopener");
}

/** The shell's open, else a new browser tab. */
async function openAddress(address: string): Promise<void> {
  try {
    await shellOpen(address);
  } catch {
    openInNewTab(address);
  }
}

export function openingActions(
  graph: GraphClient,
  acquireToken: () => Promise<string>,
  addNotification: Notify,
): { openInApp: DocumentAction; openInWeb: DocumentAction } {
  const openInApp: DocumentAction = async ({ document: item }) => {
    const webUrl = item.webUrl;
    if (!isInsideHost()) {
      if (webUrl !== undefined && webUrl !== "") openInNewTab(webUrl);
      return;
    }
    const prefix = officePrefix(item.name, webUrl);
    if (item.driveId === "") {
      if (webUrl !== undefined && webUrl !== "") await openAddress(webUrl);
      return;
    }
    try {
      if (prefix !== null && webUrl !== undefined) {
        const address = await freshWebAddress(
          async () => text(asRecord(await graph.getItem(item.driveId, item.id)).webUrl),
          webUrl,
        );
        await invoke("open_path_in_default_app", {
          path: officeLink(prefix, address, item.name),
        });
        return;
      }
      const token = await acquireToken();
      const prepared = await invoke("prepare_drag_cache_file", {
        token,
        driveId: item.driveId,
        itemId: item.id,
        fileName: item.name,
        ttlSeconds: CACHE_TTL_SECONDS,
      });
      const path = text(asRecord(prepared).path);
      if (path === undefined || path === "") {
        throw new Error("O app não retornou o caminho do arquivo local para abrir.");
      }
      await invoke("open_path_in_default_app", { path });
    } catch (error) {
      console.error(`${PREFIX}openInApp failed`, error);
      addNotification(
        "Erro ao abrir",
        `Não foi possível abrir "${item.name}" no app padrão.`,
        "error",
      );
    }
  };

  const openInWeb: DocumentAction = async ({ document: item }) => {
    if (item.webUrl !== undefined && item.webUrl !== "") await openAddress(item.webUrl);
  };

  return { openInApp, openInWeb };
}
