// Downloading a document: to a path the user picks, through the host, with a button to show it
// in its folder; else its download address opened, through the shell or a link.
import { folderOfPath } from "../../lib/documentRules";
import type { GraphClient } from "../../lib/graph";
import { isFolderEntry } from "../../lib/items";
import { dialog, invoke, shellOpen } from "../../host";
import { PREFIX, type DocumentAction, type Notify } from "./table";

function clickDownloadLink(address: string, name: string): void {
  const link = document.createElement("a");
  link.href = address;
  link.target = "_blank";
  link.rel = "noopener noreferrer";
  link.download = name;
  link.style.display = "none";
  document.body.append(link);
  link.click();
  setTimeout(() => {
    link.remove();
  }, 100);
}

export function downloadAction(graph: GraphClient, addNotification: Notify): DocumentAction {
  return async ({ document: item }) => {
    if (isFolderEntry(item)) {
      addNotification(
        "Download indisponível",
        "Pastas não podem ser baixadas diretamente. Selecione um ou mais arquivos para baixar.",
        "warning",
      );
      return;
    }
    if (item.driveId === "") throw new Error("DriveId ausente para download.");
    let address: string;
    try {
      address = await graph.getDownloadUrl(item.driveId, item.id);
    } catch {
      addNotification("Erro no download", `Falha ao baixar "${item.name}".`, "error");
      return;
    }
    try {
      const filePath = await dialog.save({
        defaultPath: item.name,
        filters: [{ name: "Todos os arquivos", extensions: ["*"] }],
      });
      if (filePath === null || filePath === "") return;
      addNotification("Download iniciado", `Baixando "${item.name}"...`, "info");
      await invoke("download_url_to_path", { url: address, filePath });
      addNotification(
        "Download concluído",
        `"${item.name}" salvo em:\n${folderOfPath(filePath)}`,
        "success",
        {
          label: "Abrir pasta",
          onClick: () => {
            invoke("reveal_in_file_manager", { path: filePath }).catch((error: unknown) => {
              console.error(`${PREFIX}reveal failed`, error);
            });
          },
        },
      );
    } catch (error) {
      console.warn(`${PREFIX}native download failed, trying fallback`, error);
      addNotification("Download iniciado", `Abrindo "${item.name}"...`, "info");
      try {
        await shellOpen(address);
      } catch {
        clickDownloadLink(address, item.name);
      }
    }
  };
}
