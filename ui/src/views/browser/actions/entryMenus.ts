// Which entries each menu of a library entry offers, in menu order.

export type MenuPlace = "listButton" | "contextMenu" | "gridButton";

export type MenuAction =
  | "preview"
  | "goToFolder"
  | "versions"
  | "openInApp"
  | "openInWeb"
  | "addToFavorites"
  | "removeFromFavorites"
  | "moveTo"
  | "rename"
  | "copyLink"
  | "share"
  | "download"
  | "externalUpload"
  | "delete"
  | "upload";

export interface MenuEntry {
  label: string;
  action: MenuAction;
}

/** "search": only while search results are shown. */
type Offer = "all" | "files" | "folders" | "search" | "none";

interface Row {
  label: string | ((favorite: boolean) => string);
  action: MenuAction | ((favorite: boolean) => MenuAction);
  places: Readonly<Record<MenuPlace, Offer>>;
}

const ROWS: readonly Row[] = [
  {
    label: "Pré-visualizar",
    action: "preview",
    places: { listButton: "all", contextMenu: "all", gridButton: "all" },
  },
  {
    label: "Ir para a pasta",
    action: "goToFolder",
    places: { listButton: "none", contextMenu: "none", gridButton: "search" },
  },
  {
    label: "Histórico de versões",
    action: "versions",
    places: { listButton: "files", contextMenu: "files", gridButton: "none" },
  },
  {
    label: "Abrir no App",
    action: "openInApp",
    places: { listButton: "none", contextMenu: "files", gridButton: "files" },
  },
  {
    label: "Abrir na Web",
    action: "openInWeb",
    places: { listButton: "none", contextMenu: "files", gridButton: "files" },
  },
  {
    label: "Upload",
    action: "upload",
    places: { listButton: "none", contextMenu: "folders", gridButton: "none" },
  },
  {
    label: "Upload para esta pasta",
    action: "upload",
    places: { listButton: "none", contextMenu: "none", gridButton: "folders" },
  },
  {
    label: (favorite) => (favorite ? "Remover dos Favoritos" : "Adicionar aos Favoritos"),
    action: (favorite) => (favorite ? "removeFromFavorites" : "addToFavorites"),
    places: { listButton: "all", contextMenu: "none", gridButton: "all" },
  },
  {
    label: "Mover para...",
    action: "moveTo",
    places: { listButton: "all", contextMenu: "none", gridButton: "none" },
  },
  {
    label: "Renomear",
    action: "rename",
    places: { listButton: "all", contextMenu: "none", gridButton: "all" },
  },
  {
    label: "Copiar link",
    action: "copyLink",
    places: { listButton: "all", contextMenu: "all", gridButton: "all" },
  },
  {
    label: "Compartilhar",
    action: "share",
    places: { listButton: "all", contextMenu: "all", gridButton: "all" },
  },
  {
    label: "Baixar",
    action: "download",
    places: { listButton: "all", contextMenu: "all", gridButton: "all" },
  },
  {
    label: "Preparar para upload externo",
    action: "externalUpload",
    places: { listButton: "files", contextMenu: "files", gridButton: "none" },
  },
  {
    label: "Excluir",
    action: "delete",
    places: { listButton: "all", contextMenu: "all", gridButton: "all" },
  },
];

export function entryMenu(
  place: MenuPlace,
  isFolder: boolean,
  isFavorite: boolean,
  searchResult = false,
): MenuEntry[] {
  return ROWS.filter((row) => {
    const offer = row.places[place];
    return (
      offer === "all" ||
      (offer === "files" && !isFolder) ||
      (offer === "folders" && isFolder) ||
      (offer === "search" && searchResult)
    );
  }).map((row) => ({
    label: typeof row.label === "string" ? row.label : row.label(isFavorite),
    action: typeof row.action === "string" ? row.action : row.action(isFavorite),
  }));
}
