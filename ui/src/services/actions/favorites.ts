// Adding a document to the favourites and taking it out, each told in a notification.
import type { FavoritesValue } from "../favorites";
import type { DocumentAction, Notify } from "./table";

export function favoriteActions(
  {
    addFavoriteItem,
    removeFavoriteItem,
  }: Pick<FavoritesValue, "addFavoriteItem" | "removeFavoriteItem">,
  addNotification: Notify,
): { addToFavorites: DocumentAction; removeFromFavorites: DocumentAction } {
  const addToFavorites: DocumentAction = ({ document: item }) => {
    try {
      addFavoriteItem(item);
    } catch (error) {
      addNotification("Erro ao favoritar", `Não foi possível favoritar "${item.name}".`, "error");
      return Promise.reject(error instanceof Error ? error : new Error(String(error)));
    }
    addNotification(
      "Favorito adicionado",
      `O item "${item.name}" foi adicionado aos favoritos.`,
      "success",
    );
    return Promise.resolve();
  };

  const removeFromFavorites: DocumentAction = ({ document: item }) => {
    try {
      removeFavoriteItem(item.id);
    } catch (error) {
      addNotification(
        "Erro ao remover favorito",
        `Não foi possível remover "${item.name}".`,
        "error",
      );
      return Promise.reject(error instanceof Error ? error : new Error(String(error)));
    }
    addNotification(
      "Favorito removido",
      `O item "${item.name}" foi removido dos favoritos.`,
      "success",
    );
    return Promise.resolve();
  };

  return { addToFavorites, removeFromFavorites };
}
