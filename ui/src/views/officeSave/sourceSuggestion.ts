// The source-folder suggestion: the folder that holds the add-in's document, found from its
// address (a sharing link to it), with one crumb per folder when every folder of its path
// resolves, else one crumb with the whole path.
import type { DriveMetadata, DriveSummary, GraphClient } from "../../lib/graph";
import { logFailure } from "../../services/log";
import { isFeatureOn } from "../../services/settings";
import { parentPathSegments, type FolderCrumb } from "./rules";

const SUGGESTION_FEATURE = "SUGERIR_PASTA_ORIGEM";

export interface SuggestedPlace {
  library: DriveSummary;
  crumbs: FolderCrumb[];
  /** The library's site, when Graph names it. */
  siteId: string | undefined;
}

/**
 * The document's folder; "fallback" when there is none to suggest, "abandoned" when `current`
 * turned false on the way (the user picked a site, or the request went).
 */
export async function suggestSourceFolder(
  graph: GraphClient,
  fullName: string,
  /** The libraries known when the suggestion needs them. */
  libraries: () => readonly DriveSummary[],
  current: () => boolean,
): Promise<SuggestedPlace | "abandoned" | "fallback"> {
  if (!isFeatureOn(SUGGESTION_FEATURE) || !/^https?:\/\//i.test(fullName)) return "fallback";
  try {
    const shared = await graph.getItemByShareUrl(fullName);
    if (!current()) return "abandoned";
    const driveId = shared.driveId;
    if (driveId === undefined || driveId === "") return "fallback";
    const metadata: DriveMetadata = await graph.getDriveMetadata(driveId).catch(() => ({}));
    const known = libraries().find((l) => l.id === driveId);
    const libName = metadata.name || known?.name || "Biblioteca";
    const segments = parentPathSegments(shared.parentPath);
    if (segments.some((s) => s === "." || s === "..")) return "fallback";
    const ids = await Promise.all(
      segments.map((_, i) =>
        graph.getFolderByPath(driveId, segments.slice(0, i + 1).join("/")).then(
          (folder) => (folder.id === "" ? null : folder.id),
          () => null,
        ),
      ),
    );
    const target = segments.length === 0 ? "root" : ids[ids.length - 1];
    if (target === null || target === undefined) return "fallback";
    if (!current()) return "abandoned";
    const crumbs: FolderCrumb[] = [{ id: "root", name: libName }];
    if (ids.every((id) => id !== null)) {
      segments.forEach((name, i) => crumbs.push({ id: ids[i] ?? "", name }));
    } else {
      crumbs.push({ id: target, name: segments.join("/") });
    }
    const library: DriveSummary = { id: driveId, name: libName };
    if (known?.webUrl !== undefined) library.webUrl = known.webUrl;
    return { library, crumbs, siteId: metadata.siteId };
  } catch (error) {
    logFailure("Sugerir pasta de origem falhou", error);
    return "fallback";
  }
}
