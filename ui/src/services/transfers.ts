// The host's transfers as the library browser uses them: local copies for a drag-out, the
// drag itself, the export for another site's upload and the zip into a SharePoint folder.
import type {
  DriveItemRef,
  ExternalUploadMode,
  PrepareExternalUploadResult,
  ZipUploadResult,
} from "../host";
import { invoke } from "../host";

/** How long the host keeps a drag-out copy (seconds). */
export const DRAG_CACHE_TTL_SECONDS = 21_600;

export function prepareDragCacheFile(token: string, item: DriveItemRef): Promise<unknown> {
  return invoke("prepare_drag_cache_file", { token, ...item, ttlSeconds: DRAG_CACHE_TTL_SECONDS });
}

/** Runs the desktop's drag of the local files; it must start while the button is still held. */
export async function startNativeDrag(paths: string[]): Promise<void> {
  await invoke("start_native_drag", { paths });
}

export function prepareExternalUpload(
  token: string,
  mode: ExternalUploadMode,
  items: DriveItemRef[],
): Promise<PrepareExternalUploadResult> {
  return invoke("prepare_external_upload", { token, mode, items });
}

export function zipAndUploadToSharePoint(request: {
  token: string;
  items: DriveItemRef[];
  driveId: string;
  parentId: string;
  zipName: string;
}): Promise<ZipUploadResult> {
  return invoke("zip_and_upload_to_sharepoint", request);
}
