import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { FavoriteItem } from "../../lib/favorites";
import { BrivantaAuthProvider } from "../../services/auth";
import { FavoritesProvider, useFavorites } from "../../services/favorites";
import { TestSession } from "../../test/session";
import { FAVORITES_LIBRARY, FavoritesPanel, type FavoritesPanelProps } from "./FavoritesPanel";

const ITEMS_KEY = "brivanta.favoriteItems";
const ORDER_FEATURE_KEY = "brivanta.beta.feature.ORDEM_FAVORITOS";

function entry(id: string, name: string, kind: FavoriteItem["kind"] = "document"): FavoriteItem {
  return { id, name, kind, driveId: "d1", size: "—", modified: "—", isFavorite: true };
}

const FOLDERS = [entry("f10", "Relatório 10", "folder"), entry("f9", "Relatório 9", "folder")];
const FILES = [entry("x1", "Plano.docx"), entry("x2", "Atas.xlsx"), entry("x3", "Capa.png")];

type Extra = Partial<Omit<FavoritesPanelProps, "open">>;

/** The panel as the root shows it, over a real favourites store, signed out. */
function Harness(extra: Extra) {
  const favorites = useFavorites();
  const [open, setOpen] = useState(true);
  return (
    <>
      <button
        type="button"
        onClick={() => {
          setOpen((o) => !o);
        }}
      >
        alternar
      </button>
      <FavoritesPanel
        open={open}
        onClose={() => {
          setOpen(false);
        }}
        favoriteSites={[]}
        onConnectFavoriteSite={() => Promise.resolve()}
        onRemoveFavoriteSite={() => undefined}
        onRemoveFavoriteItem={favorites.removeFavoriteItem}
        activeSiteId={null}
        {...extra}
      />
    </>
  );
}

function renderPanel(items: readonly FavoriteItem[], extra: Extra = {}) {
  window.localStorage.setItem(ITEMS_KEY, JSON.stringify(items));
  return render(
    <BrivantaAuthProvider engine={new TestSession(false)}>
      <FavoritesProvider>
        <Harness {...extra} />
      </FavoritesProvider>
    </BrivantaAuthProvider>,
  );
}

function storedIds(): string[] {
  const list = JSON.parse(window.localStorage.getItem(ITEMS_KEY) ?? "[]") as FavoriteItem[];
  return list.map((item) => item.id);
}

const section = (name: string) => screen.getByRole("region", { name: new RegExp(`^${name}`) });
const folders = () => section("Pastas Favoritas");
const files = () => section("Arquivos Favoritos");
const namesIn = (region: HTMLElement) =>
  within(region)
    .getAllByRole("listitem")
    .map((row) => row.querySelector(".favorites-name")?.textContent);
const row = (name: string) => screen.getByRole("button", { name }).closest("li") as HTMLElement;

/** Rows of 40 px with 4 px between them, the first at 100 px. */
function layOut(region: HTMLElement) {
  within(region)
    .getAllByRole("listitem")
    .forEach((li, index) => {
      vi.spyOn(li, "getBoundingClientRect").mockReturnValue(
        new DOMRect(0, 100 + index * 44, 360, 40),
      );
    });
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("FavoritesPanel listing", () => {
  it("shows folders and files in stored order, with counts and kinds", () => {
    renderPanel([FILES[0] as FavoriteItem, ...FOLDERS, FILES[1] as FavoriteItem]);
    expect(screen.getByRole("complementary", { name: "Favoritos" })).toBeInTheDocument();
    expect(folders()).toHaveAccessibleName("Pastas Favoritas2");
    expect(files()).toHaveAccessibleName("Arquivos Favoritos2");
    expect(namesIn(folders())).toEqual(["Relatório 10", "Relatório 9"]);
    expect(namesIn(files())).toEqual(["Plano.docx", "Atas.xlsx"]);
    expect(screen.getByRole("button", { name: "Relatório 9" })).toHaveAccessibleDescription(
      "Pasta",
    );
    expect(screen.getByRole("button", { name: "Atas.xlsx" })).toHaveAccessibleDescription(
      "Arquivo",
    );
    expect(row("Atas.xlsx").querySelector("[data-icon]")).toHaveAttribute(
      "data-icon",
      "spreadsheet",
    );
  });

  it("says when a section is empty", () => {
    renderPanel([]);
    expect(within(folders()).getByText("Nenhuma pasta favorita.")).toBeInTheDocument();
    expect(within(files()).getByText("Nenhum arquivo favorito.")).toBeInTheDocument();
  });

  it("reads the store again at each opening and on its refresh button", () => {
    renderPanel([FILES[0] as FavoriteItem]);
    fireEvent.click(screen.getByRole("button", { name: "alternar" }));
    window.localStorage.setItem(ITEMS_KEY, JSON.stringify(FOLDERS));
    fireEvent.click(screen.getByRole("button", { name: "alternar" }));
    expect(namesIn(folders())).toEqual(["Relatório 10", "Relatório 9"]);

    window.localStorage.setItem(ITEMS_KEY, JSON.stringify(FILES));
    fireEvent.click(screen.getByRole("button", { name: "Atualizar favoritos" }));
    expect(namesIn(files())).toEqual(["Plano.docx", "Atas.xlsx", "Capa.png"]);
  });

  it("closes from the dimmed window and the close button", () => {
    renderPanel([]);
    const backdrop = document.querySelector(".favorites-backdrop");
    if (backdrop === null) throw new Error("no backdrop");
    fireEvent.click(backdrop);
    expect(screen.queryByRole("complementary")).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "alternar" }));
    fireEvent.click(screen.getByRole("button", { name: "Fechar" }));
    expect(screen.queryByRole("complementary")).not.toBeInTheDocument();
  });
});

describe("FavoritesPanel opening and removing", () => {
  it("opens a folder through navigate-to-folder and a file in its app, never on the web", () => {
    const onNavigateToFolder = vi.fn(() => Promise.resolve());
    const onOpenInApp = vi.fn();
    const onOpenInWeb = vi.fn();
    renderPanel([...FOLDERS, ...FILES], { onNavigateToFolder, onOpenInApp, onOpenInWeb });

    fireEvent.click(screen.getByRole("button", { name: "Relatório 9" }));
    expect(onNavigateToFolder).toHaveBeenCalledWith(FOLDERS[1]);
    fireEvent.click(row("Plano.docx"));
    expect(onOpenInApp).toHaveBeenCalledWith({ library: FAVORITES_LIBRARY, document: FILES[0] });
    expect(FAVORITES_LIBRARY).toEqual({ id: "favorites", name: "Favorites" });
    expect(onOpenInWeb).not.toHaveBeenCalled();
    expect(onNavigateToFolder).toHaveBeenCalledTimes(1);
    expect(onOpenInApp).toHaveBeenCalledTimes(1);
  });

  it("opens a folder on the web when there is no navigation", () => {
    const onOpenInWeb = vi.fn();
    renderPanel(FOLDERS, { onOpenInWeb });
    fireEvent.click(screen.getByRole("button", { name: "Relatório 10" }));
    expect(onOpenInWeb).toHaveBeenCalledWith({ library: FAVORITES_LIBRARY, document: FOLDERS[0] });
  });

  it("removes an item with its button, says so in the panel, and forgets it on closing", () => {
    const onOpenInApp = vi.fn();
    renderPanel(FILES, { onOpenInApp });
    fireEvent.click(
      within(row("Atas.xlsx")).getByRole("button", { name: "Remover dos favoritos" }),
    );
    expect(storedIds()).toEqual(["x1", "x3"]);
    expect(onOpenInApp).not.toHaveBeenCalled();
    expect(screen.getByRole("status")).toHaveTextContent("Item removido dos favoritos.");

    fireEvent.click(screen.getByRole("button", { name: "alternar" }));
    fireEvent.click(screen.getByRole("button", { name: "alternar" }));
    expect(screen.queryByText("Item removido dos favoritos.")).not.toBeInTheDocument();
  });

  it("offers open in app, open on the web and remove on right click", async () => {
    const onNavigateToFolder = vi.fn(() => Promise.resolve());
    const onOpenInApp = vi.fn();
    const onOpenInWeb = vi.fn();
    renderPanel([...FOLDERS, ...FILES], { onNavigateToFolder, onOpenInApp, onOpenInWeb });
    const choose = (name: string, item: string) => {
      fireEvent.contextMenu(row(name));
      fireEvent.click(
        within(screen.getByRole("menu", { name })).getByRole("menuitem", { name: item }),
      );
      expect(screen.queryByRole("menu")).not.toBeInTheDocument();
    };

    choose("Relatório 10", "Abrir no App");
    expect(onNavigateToFolder).toHaveBeenCalledWith(FOLDERS[0]);
    expect(onOpenInApp).not.toHaveBeenCalled();
    choose("Relatório 10", "Abrir na Web");
    expect(onOpenInWeb).toHaveBeenCalledWith({ library: FAVORITES_LIBRARY, document: FOLDERS[0] });
    choose("Capa.png", "Abrir no App");
    expect(onOpenInApp).toHaveBeenCalledWith({ library: FAVORITES_LIBRARY, document: FILES[2] });
    choose("Capa.png", "Remover dos Favoritos");
    expect(storedIds()).toEqual(["f10", "f9", "x1", "x2"]);
    expect(screen.getByRole("status")).toHaveTextContent("Item removido dos favoritos.");

    fireEvent.contextMenu(row("Plano.docx"));
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
  });

  it("leaves the document actions it was not given unavailable", () => {
    renderPanel(FILES);
    fireEvent.contextMenu(row("Plano.docx"));
    const menu = screen.getByRole("menu");
    expect(within(menu).getByRole("menuitem", { name: "Abrir no App" })).toBeDisabled();
    expect(within(menu).getByRole("menuitem", { name: "Abrir na Web" })).toBeDisabled();
    expect(within(menu).getByRole("menuitem", { name: "Remover dos Favoritos" })).toBeEnabled();
  });
});

describe("FavoritesPanel order", () => {
  it("has no handles and no sort buttons while the feature is off", () => {
    window.localStorage.setItem(ORDER_FEATURE_KEY, "false");
    renderPanel([...FOLDERS, ...FILES]);
    expect(screen.queryByRole("button", { name: /para reordenar/ })).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /em ordem/ })).not.toBeInTheDocument();
    expect(namesIn(folders())).toEqual(["Relatório 10", "Relatório 9"]);
  });

  it("sorts a section by its button, numbers by value, leaving the other section alone", () => {
    renderPanel([...FOLDERS, ...FILES]);
    const sortFolders = within(folders()).getByRole("button", {
      name: "Pastas em ordem Z-A. Clique para inverter para A-Z.",
    });
    expect(sortFolders).toHaveTextContent("Z-A");
    fireEvent.click(sortFolders);
    expect(namesIn(folders())).toEqual(["Relatório 9", "Relatório 10"]);
    expect(within(folders()).getByRole("button", { name: /em ordem/ })).toHaveAccessibleName(
      "Pastas em ordem A-Z. Clique para inverter para Z-A.",
    );

    const sortFiles = within(files()).getByRole("button", {
      name: "Arquivos em ordem manual. Clique para ordenar de A-Z.",
    });
    expect(sortFiles).toHaveTextContent("A-Z");
    fireEvent.click(sortFiles);
    expect(namesIn(files())).toEqual(["Atas.xlsx", "Capa.png", "Plano.docx"]);
    expect(storedIds()).toEqual(["f9", "f10", "x2", "x3", "x1"]);

    fireEvent.click(within(files()).getByRole("button", { name: /em ordem A-Z/ }));
    expect(storedIds()).toEqual(["f9", "f10", "x1", "x3", "x2"]);
  });

  it("never offers a sort button for a section of one", () => {
    renderPanel([FOLDERS[0] as FavoriteItem, ...FILES]);
    expect(within(folders()).queryByRole("button", { name: /em ordem/ })).not.toBeInTheDocument();
    expect(
      within(folders()).getByRole("button", { name: "Arrastar Relatório 10 para reordenar" }),
    ).toHaveAttribute("title", "Arrastar para reordenar");
  });

  it("moves an entry with the arrow keys on its handle, keeping the handle focused", () => {
    renderPanel([...FOLDERS, ...FILES]);
    const handle = screen.getByRole("button", { name: "Arrastar Plano.docx para reordenar" });
    handle.focus();
    fireEvent.keyDown(handle, { key: "ArrowDown" });
    expect(namesIn(files())).toEqual(["Atas.xlsx", "Plano.docx", "Capa.png"]);
    expect(
      screen.getByRole("button", { name: "Arrastar Plano.docx para reordenar" }),
    ).toHaveFocus();
    fireEvent.keyDown(document.activeElement as Element, { key: "ArrowUp" });
    fireEvent.keyDown(document.activeElement as Element, { key: "ArrowUp" });
    expect(storedIds()).toEqual(["f10", "f9", "x1", "x2", "x3"]);
  });

  it("moves an entry dragged by its handle to where it is let go, within its section", () => {
    const onOpenInApp = vi.fn();
    renderPanel([...FOLDERS, ...FILES], { onOpenInApp });
    layOut(files());
    const handle = screen.getByRole("button", { name: "Arrastar Plano.docx para reordenar" });
    fireEvent.pointerDown(handle, { button: 0, clientY: 120 });
    act(() => {
      fireEvent.pointerMove(window, { clientY: 166 });
    });
    expect(row("Atas.xlsx")).toHaveStyle({ transform: "translateY(-44px)" });
    expect(row("Capa.png")).not.toHaveStyle({ transform: "translateY(-44px)" });
    act(() => {
      fireEvent.pointerMove(window, { clientY: 900 });
    });
    expect(row("Plano.docx")).toHaveStyle({ transform: "translateY(88px)" });
    act(() => {
      fireEvent.pointerUp(window, { clientY: 900 });
    });
    fireEvent.click(row("Plano.docx"));

    expect(namesIn(files())).toEqual(["Atas.xlsx", "Capa.png", "Plano.docx"]);
    expect(storedIds()).toEqual(["f10", "f9", "x2", "x3", "x1"]);
    expect(row("Plano.docx").getAttribute("style") ?? "").not.toContain("translate");
    expect(onOpenInApp).not.toHaveBeenCalled();
  });

  it("leaves the order as it was when the drag is cancelled", () => {
    renderPanel(FILES);
    layOut(files());
    const handle = screen.getByRole("button", { name: "Arrastar Plano.docx para reordenar" });
    fireEvent.pointerDown(handle, { button: 0, clientY: 120 });
    act(() => {
      fireEvent.pointerMove(window, { clientY: 500 });
      fireEvent.pointerCancel(window);
    });
    expect(storedIds()).toEqual(["x1", "x2", "x3"]);
  });
});
