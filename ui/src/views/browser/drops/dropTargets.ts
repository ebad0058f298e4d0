// Where a drag over the browser would land: the markers every entry and
// breadcrumb carries, the hit test that finds the folder under a point, the
// auto-scroll step near the list's edges and the status pill's text. Shared by
// the pointer drag of entries and by files dragged in from the desktop.
import type { LibraryEntry } from "../../../lib/graph";
import type { BreadcrumbItem } from "../navigation/history";
import { folderResultPath } from "../search/search";

/** Who is dragging: nobody, entries of this browser, or files from outside. */
export type DragSource = "none" | "internal" | "external";

export const ENTRY_ID_ATTR = "data-entry-id";
export const ENTRY_TYPE_ATTR = "data-entry-type";

/** The attributes that make an element a drop-target candidate ("item" never is one). */
export function entryMarkers(
  id: string,
  isFolder: boolean,
): { "data-entry-id": string; "data-entry-type": "folder" | "item" } {
  return { "data-entry-id": id, "data-entry-type": isFolder ? "folder" : "item" };
}

/** What a drag over the entries shows: the folder it would land in and the entries dragged. */
export interface DropMarks {
  targetId: string | null;
  /** The text over the target ("Solte para ..."). */
  targetText: string;
  draggedIds: ReadonlySet<string>;
}

export const NO_DROP_MARKS: DropMarks = { targetId: null, targetText: "", draggedIds: new Set() };

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export interface HitTestScope {
  /** The element under a point (`document.elementFromPoint` in the page). */
  elementAt: (x: number, y: number) => Element | null;
  /** The scrolling element that holds the rows or items. */
  listArea: Element | null;
  draggedIds: ReadonlySet<string>;
}

function inside(box: Box, { x, y }: Point): boolean {
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

/**
 * The id of the folder under the point, or null: the marked element at the point itself (a row,
 * an item or a breadcrumb), else the first folder of the list area whose box holds the point.
 * Files and dragged folders are never targets.
 */
export function findDropTarget(x: number, y: number, scope: HitTestScope): string | null {
  const marked = scope.elementAt(x, y)?.closest(`[${ENTRY_ID_ATTR}][${ENTRY_TYPE_ATTR}]`);
  if (marked) {
    const id = marked.getAttribute(ENTRY_ID_ATTR) ?? "";
    if (marked.getAttribute(ENTRY_TYPE_ATTR) === "folder" && id !== "" && !scope.draggedIds.has(id))
      return id;
  }
  const area = scope.listArea;
  if (area === null || !inside(area.getBoundingClientRect(), { x, y })) return null;
  for (const folder of area.querySelectorAll(`[${ENTRY_TYPE_ATTR}="folder"][${ENTRY_ID_ATTR}]`)) {
    const id = folder.getAttribute(ENTRY_ID_ATTR) ?? "";
    if (id === "" || scope.draggedIds.has(id)) continue;
    if (inside(folder.getBoundingClientRect(), { x, y })) return id;
  }
  return null;
}

export const AUTO_SCROLL_EDGE_PX = 56;
export const AUTO_SCROLL_MAX_PX = 24;

/**
 * How far the list scrolls in one frame for a pointer at `point`: negative (up) within the edge
 * band below the top, positive (down) within the band above the bottom, growing towards the edge;
 * 0 elsewhere and outside the list.
 */
export function autoScrollStep(list: Box, point: Point): number {
  if (!inside(list, point)) return 0;
  const speed = (distance: number) =>
    Math.ceil((AUTO_SCROLL_MAX_PX * (AUTO_SCROLL_EDGE_PX - distance)) / AUTO_SCROLL_EDGE_PX);
  const fromTop = point.y - list.top;
  if (fromTop < AUTO_SCROLL_EDGE_PX) return -speed(fromTop);
  const fromBottom = list.bottom - point.y;
  if (fromBottom < AUTO_SCROLL_EDGE_PX) return speed(fromBottom);
  return 0;
}

/**
 * The status pill: `folder` is the hovered folder's name, or the current folder's when nothing
 * is hovered (`hovered` false).
 */
export function dropPillText(
  source: DragSource,
  draggedCount: number,
  folder: string,
  hovered: boolean,
): string {
  if (source === "internal") {
    return draggedCount > 1
      ? `Mover ${String(draggedCount)} itens para ${folder}`
      : `Mover para ${folder}`;
  }
  return hovered ? `Salvar na pasta ${folder}` : `Salvar em ${folder}`;
}

/** The text over the hovered row or item. */
export function dropOverlayText(source: DragSource): string {
  return source === "internal" ? "Solte para mover" : "Solte para salvar";
}

/** What the browser shows, by which a drop's folder is named. */
export interface ShownFolders {
  folderId: string;
  folderName: string;
  trail: readonly BreadcrumbItem[];
  /** The entries shown: a Graph search's results while one is shown. */
  shownEntries: readonly LibraryEntry[];
  /** A Graph search's results are shown: each has a path of its own. */
  searching: boolean;
}

/** A drop's folder: its id, its name and its path below the library root (null when unknown). */
export interface DropFolder {
  id: string;
  name: string;
  path: string | null;
}

/**
 * The folder a drop lands in: the current folder when nothing (or itself) is under the point;
 * else the entry as shown there, named as shown, with a search result's own path or the current
 * folder's path and its name; a breadcrumb element goes by the current folder's name, path unknown.
 */
export function dropFolder(target: string | null, shown: ShownFolders): DropFolder {
  const { folderId, folderName } = shown;
  const currentPath = shown.trail
    .slice(1)
    .map((crumb) => crumb.name)
    .join("/");
  if (target === null || target === folderId) {
    return { id: folderId, name: folderName, path: currentPath };
  }
  const entry = shown.shownEntries.find((e) => e.id === target);
  if (entry === undefined) return { id: target, name: folderName, path: null };
  let path: string | null;
  if (shown.searching) path = folderResultPath(entry);
  else path = currentPath === "" ? entry.name : `${currentPath}/${entry.name}`;
  return { id: target, name: entry.name, path };
}
