// Building a folder's breadcrumb trail from Graph: from the folder's own
// parent path, or from a raw path below the library root.
import { pathBelowRoot } from "../../../lib/graph";
import { asRecord, text } from "../../../lib/json";
import { ROOT_ID, rootTrail, type BreadcrumbItem } from "./history";

export const UNKNOWN_ID = "unknown";
const CURRENT_FOLDER = "Pasta Atual";

export interface TrailGraph {
  getItem(driveId: string, itemId: string): Promise<unknown>;
  getFolderByPath(driveId: string, path: string): Promise<{ id: string; name: string }>;
}

function segmentsOf(rawPath: string | undefined): string[] {
  return (rawPath ?? "").split("/").filter((segment) => segment !== "");
}

/** The whole trail of a folder; segments that cannot be resolved get the id "unknown". */
export async function resolveTrail(
  graph: TrailGraph,
  driveId: string,
  folder: { id: string; name?: string | undefined },
  libraryName: string,
): Promise<BreadcrumbItem[]> {
  const trail = rootTrail(libraryName);
  if (folder.id === ROOT_ID) return trail;
  let item: Readonly<Record<string, unknown>>;
  try {
    item = asRecord(await graph.getItem(driveId, folder.id));
  } catch {
    return [...trail, { id: folder.id, name: folder.name ?? CURRENT_FOLDER }];
  }
  let path = "";
  for (const segment of segmentsOf(pathBelowRoot(asRecord(item.parentReference).path))) {
    path += `/${segment}`;
    try {
      const found = await graph.getFolderByPath(driveId, path);
      trail.push({ id: found.id, name: found.name });
    } catch {
      trail.push({ id: UNKNOWN_ID, name: segment });
    }
  }
  if (!trail.some((crumb) => crumb.id === folder.id)) {
    trail.push({ id: folder.id, name: text(item.name) ?? folder.name ?? CURRENT_FOLDER });
  }
  return trail;
}

/**
 * The trail of a folder given by its raw path below the root ("A/B/C"); the
 * last segment takes the given id. Null when any segment cannot be found.
 */
export async function trailOfPath(
  graph: TrailGraph,
  driveId: string,
  folderId: string,
  rawPath: string,
  libraryName: string,
): Promise<BreadcrumbItem[] | null> {
  const segments = segmentsOf(rawPath);
  if (segments.length === 0) return null;
  try {
    const above = await Promise.all(
      segments
        .slice(0, -1)
        .map((_, at) => graph.getFolderByPath(driveId, `/${segments.slice(0, at + 1).join("/")}`)),
    );
    if (above.some((found) => found.id === "")) return null;
    const last = segments.at(-1) ?? "";
    return [
      ...rootTrail(libraryName),
      ...above.map((found, at) => ({ id: found.id, name: segments[at] ?? "" })),
      { id: folderId, name: last },
    ];
  } catch {
    return null;
  }
}
