import { describe, expect, it } from "vitest";
import { entryMenu, type MenuPlace } from "./entryMenus";

describe("entryMenu", () => {
  it.each<[MenuPlace, boolean, boolean, string]>([
    [
      "listButton",
      false,
      false,
      "Pré-visualizar|Histórico de versões|Adicionar aos Favoritos|Mover para...|Renomear|Copiar link|Compartilhar|Baixar|Preparar para upload externo|Excluir",
    ],
    [
      "listButton",
      true,
      true,
      "Pré-visualizar|Remover dos Favoritos|Mover para...|Renomear|Copiar link|Compartilhar|Baixar|Excluir",
    ],
    [
      "contextMenu",
      false,
      false,
      "Pré-visualizar|Histórico de versões|Abrir no App|Abrir na Web|Copiar link|Compartilhar|Baixar|Preparar para upload externo|Excluir",
    ],
    ["contextMenu", true, false, "Pré-visualizar|Upload|Copiar link|Compartilhar|Baixar|Excluir"],
    [
      "gridButton",
      false,
      true,
      "Pré-visualizar|Abrir no App|Abrir na Web|Remover dos Favoritos|Renomear|Copiar link|Compartilhar|Baixar|Excluir",
    ],
    [
      "gridButton",
      true,
      false,
      "Pré-visualizar|Upload para esta pasta|Adicionar aos Favoritos|Renomear|Copiar link|Compartilhar|Baixar|Excluir",
    ],
  ])("%s (folder %s, favourite %s): %s", (place, folder, favorite, labels) => {
    expect(
      entryMenu(place, folder, favorite)
        .map((e) => e.label)
        .join("|"),
    ).toBe(labels);
  });

  it("offers Ir para a pasta in the grid menu of a search result only", () => {
    const labels = (place: MenuPlace, result: boolean) =>
      entryMenu(place, false, false, result).map((e) => e.label);
    expect(labels("gridButton", true).slice(0, 2)).toEqual(["Pré-visualizar", "Ir para a pasta"]);
    expect(labels("gridButton", false)).not.toContain("Ir para a pasta");
    expect(labels("listButton", true)).not.toContain("Ir para a pasta");
    expect(labels("contextMenu", true)).not.toContain("Ir para a pasta");
  });

  it("names the favourite action that fits", () => {
    expect(entryMenu("gridButton", false, true).map((e) => e.action)).toContain(
      "removeFromFavorites",
    );
    expect(entryMenu("gridButton", false, false).map((e) => e.action)).toContain("addToFavorites");
  });
});
