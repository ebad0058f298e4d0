// The favourites panel's two sections, their order and the drag arithmetic.
import type { FavoriteItem } from "../../lib/favorites";
import { compareNames } from "../../lib/names";

export interface Sections {
  folders: FavoriteItem[];
  files: FavoriteItem[];
}

export type SectionName = keyof Sections;

export function splitSections(items: readonly FavoriteItem[]): Sections {
  return {
    folders: items.filter((item) => item.kind === "folder"),
    files: items.filter((item) => item.kind !== "folder"),
  };
}

/** The whole list as it is stored: every folder, then every file. */
export function joinSections(sections: Sections): FavoriteItem[] {
  return [...sections.folders, ...sections.files];
}

/** The list with one section replaced. */
export function withSection(
  items: readonly FavoriteItem[],
  name: SectionName,
  entries: readonly FavoriteItem[],
): FavoriteItem[] {
  return joinSections({ ...splitSections(items), [name]: [...entries] });
}

function byName(a: FavoriteItem, b: FavoriteItem): number {
  return compareNames(a.name || "", b.name || "");
}

export type SectionOrder = "asc" | "desc" | "manual";

export function sortedSection(
  entries: readonly FavoriteItem[],
  direction: "asc" | "desc",
): FavoriteItem[] {
  const sorted = [...entries].sort(byName);
  return direction === "asc" ? sorted : sorted.reverse();
}

function sameIds(a: readonly FavoriteItem[], b: readonly FavoriteItem[]): boolean {
  return a.every((item, index) => item.id === b[index]?.id);
}

/** The order the entries are in; fewer than two entries have no order of their own. */
export function sectionOrder(entries: readonly FavoriteItem[]): SectionOrder {
  if (entries.length < 2) return "manual";
  if (sameIds(entries, sortedSection(entries, "asc"))) return "asc";
  if (sameIds(entries, sortedSection(entries, "desc"))) return "desc";
  return "manual";
}

/** What the sort button does next: A-Z flips to Z-A, anything else goes to A-Z. */
export function nextSortDirection(order: SectionOrder): "asc" | "desc" {
  return order === "asc" ? "desc" : "asc";
}

export function moveEntry<T>(list: readonly T[], from: number, to: number): T[] {
  const next = [...list];
  const [moved] = next.splice(from, 1);
  if (moved === undefined) return next;
  next.splice(to, 0, moved);
  return next;
}

export interface RowBox {
  top: number;
  bottom: number;
}

/**
 * Where a row dragged by `offset` pixels lands: the number of other rows whose
 * middle lies above the dragged row's middle.
 */
export function dropIndex(rows: readonly RowBox[], from: number, offset: number): number {
  const dragged = rows[from];
  if (dragged === undefined) return from;
  const centre = (dragged.top + dragged.bottom) / 2 + offset;
  let index = 0;
  // A row held exactly over another's middle (as at either end of the section) takes its place.
  rows.forEach((row, i) => {
    const middle = (row.top + row.bottom) / 2;
    if ((i < from && middle < centre) || (i > from && middle <= centre)) index += 1;
  });
  return index;
}

/** Keeps a dragged row inside its section. */
export function clampOffset(rows: readonly RowBox[], from: number, offset: number): number {
  const dragged = rows[from];
  const first = rows[0];
  const last = rows[rows.length - 1];
  if (dragged === undefined || first === undefined || last === undefined) return 0;
  return Math.min(Math.max(offset, first.top - dragged.top), last.bottom - dragged.bottom);
}

/**
 * How far row `index` moves aside while row `from` is held over position `to`:
 * the rows between make room by the dragged row's height and the gap after it.
 */
export function makeRoomOffset(
  rows: readonly RowBox[],
  from: number,
  to: number,
  index: number,
): number {
  const dragged = rows[from];
  if (dragged === undefined || index === from) return 0;
  const neighbour = rows[from + 1] ?? rows[from - 1];
  const gap =
    neighbour === undefined
      ? 0
      : neighbour.top > dragged.top
        ? neighbour.top - dragged.bottom
        : dragged.top - neighbour.bottom;
  const room = dragged.bottom - dragged.top + gap;
  if (from < to && index > from && index <= to) return -room;
  if (to < from && index >= to && index < from) return room;
  return 0;
}

export type FavoriteIconKind = "folder" | "image" | "spreadsheet" | "video" | "word" | "file";

/** The icon of an entry, by its kind, then by the end of its name or its MIME type. */
export function favoriteIconKind(item: FavoriteItem): FavoriteIconKind {
  if (item.kind === "folder") return "folder";
  const name = (item.name || "").toLowerCase();
  const mime = (item.mimeType ?? "").toLowerCase();
  const endsWith = (extensions: readonly string[]) =>
    extensions.some((extension) => name.endsWith(`.${extension}`));
  if (endsWith(["jpg", "jpeg", "png", "gif", "webp", "svg"]) || mime.startsWith("image/")) {
    return "image";
  }
  if (endsWith(["xls", "xlsx", "csv"]) || mime.includes("sheet") || mime.includes("excel")) {
    return "spreadsheet";
  }
  if (endsWith(["mp4", "mov", "avi"]) || mime.startsWith("video/")) return "video";
  if (endsWith(["doc", "docx"]) || mime.includes("word")) return "word";
  return "file";
}
