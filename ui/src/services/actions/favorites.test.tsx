import { act, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { notificationsShown } from "../../dialogs/items/testSupport";
import { file, host, isolateActionTests, LIBRARY, now, renderActions } from "./testSupport";

isolateActionTests();

describe("favourites", () => {
  it("adds and removes the item with their notifications", async () => {
    renderActions();
    await waitFor(() => {
      expect(host().callsOf("http.fetch")).not.toEqual([]);
      expect(now().favoritesLoading).toBe(false);
    });
    const item = file("f1", "a.txt");
    await act(() => now().table.documents.addToFavorites({ library: LIBRARY, document: item }));
    expect(now().favoriteIds).toEqual(["f1"]);
    await act(() =>
      now().table.documents.removeFromFavorites({ library: LIBRARY, document: item }),
    );
    expect(now().favoriteIds).toEqual([]);
    expect(notificationsShown()).toEqual([
      'Favorito adicionado / O item "a.txt" foi adicionado aos favoritos. (success)',
      'Favorito removido / O item "a.txt" foi removido dos favoritos. (success)',
    ]);
  });
});
