// Making a folder in a library, told in a notification either way.
import type { GraphClient } from "../../lib/graph";
import type { CreateFolderRequest, Notify } from "./table";

export function createFolderAction(
  graph: GraphClient,
  addNotification: Notify,
): (request: CreateFolderRequest) => Promise<void> {
  return async ({ library, name, parentFolderId }) => {
    try {
      await graph.createFolder(library.id, parentFolderId ?? "root", name);
    } catch (error) {
      addNotification("Erro ao criar pasta", `Não foi possível criar a pasta "${name}".`, "error");
      throw error;
    }
    addNotification("Pasta criada", `A pasta "${name}" foi criada com sucesso.`, "success");
  };
}
