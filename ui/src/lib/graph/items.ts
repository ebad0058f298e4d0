// A library's drive items: listing, reading, creating, renaming, moving, copying, deleting, uploading.
import { isNameConflict } from "../errors";
import { asArray, asRecord, isRecord, text } from "../json";
import { childPath, itemBase, targetReference, type GraphCore } from "./core";
import { GraphApiError } from "./errors";
import { ITEM_FIELDS, toLibraryEntry, type LibraryEntry } from "./records";

export const LISTING_PAGE_SIZE = 200;
export const LISTING_MAX_REQUESTS = 100;
/** How often a copy's monitor is read before the copy is left running on its own. */
export const COPY_MONITOR_MAX_READS = 40;
const COPY_MONITOR_FIRST_PACE_MS = 250;
const COPY_MONITOR_LONGEST_PACE_MS = 2_000;
const COPY_FAILED = new Set(["failed", "deletefailed"]);

export type ConflictBehavior = "fail" | "replace" | "rename";

/** A file to upload: a Blob with the name it gets in the library (a File fits). */
export type UploadFile = Blob & { readonly name: string };

/** A drive item an upload created or replaced. */
export interface UploadedItem {
  id: string;
  name: string;
}

export function itemRequests(core: GraphCore) {
  const { requestJson, readPages, send, fetchUnauthenticated, delay } = core;

  async function listDriveItems(driveId: string, folderId = "root"): Promise<LibraryEntry[]> {
    return readPages(
      `${itemBase(driveId, folderId)}/children?$select=${ITEM_FIELDS}&$expand=thumbnails&$top=${LISTING_PAGE_SIZE}`,
      (item) => toLibraryEntry(item, driveId),
      { maxRequests: LISTING_MAX_REQUESTS },
    );
  }

  function getItem(driveId: string, itemId: string): Promise<unknown> {
    return requestJson(
      `drives/${driveId}/items/${itemId}?$select=id,name,webUrl,parentReference,folder`,
    );
  }

  function getItemPreview(driveId: string, itemId: string): Promise<unknown> {
    return requestJson(`drives/${driveId}/items/${itemId}/preview`, { method: "POST", body: {} });
  }

  /** Read through the item's download address: page script cannot follow `/content`'s redirect. */
  async function getItemContentBlob(driveId: string, itemId: string): Promise<Blob> {
    return (await fetchUnauthenticated(await getDownloadUrl(driveId, itemId))).blob();
  }

  async function getDownloadUrl(driveId: string, itemId: string): Promise<string> {
    const key = "@microsoft.graph.downloadUrl";
    const brief = asRecord(await requestJson(`drives/${driveId}/items/${itemId}?$select=id`));
    const fromBrief = text(brief[key]);
    if (fromBrief) return fromBrief;
    const full = asRecord(await requestJson(`drives/${driveId}/items/${itemId}`));
    const fromFull = text(full[key]);
    if (fromFull) return fromFull;
    throw new Error("URL de download indisponível para este item.");
  }

  async function getFolderByPath(
    driveId: string,
    path: string,
  ): Promise<{ id: string; name: string }> {
    if (path === "" || path === "/") return { id: "root", name: "Início" };
    const relative = path.startsWith("/") ? path.slice(1) : path;
    const encoded = relative.split("/").map(encodeURIComponent).join("/");
    const folder = asRecord(
      await requestJson(`drives/${driveId}/root:/${encoded}?$select=id,name`),
    );
    return { id: text(folder.id) ?? "", name: text(folder.name) ?? "" };
  }

  async function createFolder(driveId: string, folderId: string, name: string): Promise<unknown> {
    return requestJson(`${itemBase(driveId, folderId)}/children`, {
      method: "POST",
      body: { name, folder: {}, "@microsoft.graph.conflictBehavior": "fail" },
    });
  }

  async function ensureFolder(
    driveId: string,
    folderId: string,
    name: string,
  ): Promise<{ id: string; name: string }> {
    try {
      const created = asRecord(await createFolder(driveId, folderId, name));
      return { id: text(created.id) ?? "", name: text(created.name) ?? name };
    } catch (error) {
      if (!isNameConflict(error)) throw error;
    }
    const children = asRecord(
      await requestJson(`${itemBase(driveId, folderId)}/children?$select=id,name,folder&$top=999`),
    );
    const wanted = name.toLowerCase();
    for (const value of asArray(children.value)) {
      const child = asRecord(value);
      const childName = text(child.name);
      if (isRecord(child.folder) && childName?.toLowerCase() === wanted) {
        return { id: text(child.id) ?? "", name: childName };
      }
    }
    throw new Error(`Já existe um item chamado "${name}" no destino que não é uma pasta.`);
  }

  async function deleteItem(driveId: string, itemId: string): Promise<void> {
    await requestJson(`drives/${driveId}/items/${itemId}`, { method: "DELETE" });
  }

  async function renameItem(driveId: string, itemId: string, name: string): Promise<void> {
    await requestJson(`drives/${driveId}/items/${itemId}`, { method: "PATCH", body: { name } });
  }

  async function moveItem(
    driveId: string,
    itemId: string,
    targetFolderId: string,
    moveOptions: { name?: string } = {},
  ): Promise<void> {
    const body: Record<string, unknown> = {
      parentReference: targetReference(driveId, targetFolderId),
    };
    if (moveOptions.name !== undefined) body.name = moveOptions.name;
    await requestJson(`drives/${driveId}/items/${itemId}`, { method: "PATCH", body });
  }

  /** The pause before the monitor's next read: its Retry-After, else a pace that grows. */
  function monitorPace(response: Response, reads: number): number {
    const retryAfter = Number(response.headers.get("retry-after"));
    if (Number.isFinite(retryAfter) && retryAfter > 0) {
      return Math.min(retryAfter * 1000, COPY_MONITOR_LONGEST_PACE_MS * 5);
    }
    return Math.min(COPY_MONITOR_FIRST_PACE_MS * 2 ** reads, COPY_MONITOR_LONGEST_PACE_MS);
  }

  /**
   * Follows a copy's monitor until the copy completed or failed. A failure is thrown as a
   * GraphApiError with the monitor's error code (a name in use reads as a name conflict).
   * After COPY_MONITOR_MAX_READS reads, or once the signal aborts, the copy is left running.
   */
  async function waitForCopy(monitorUrl: string, signal?: AbortSignal): Promise<void> {
    for (let reads = 0; reads < COPY_MONITOR_MAX_READS && !signal?.aborted; reads += 1) {
      const response = await fetchUnauthenticated(monitorUrl, signal, { redirect: "manual" });
      // A monitor may answer a finished copy by redirecting to the new item.
      if (response.type === "opaqueredirect" || (response.status >= 300 && response.status < 400)) {
        return;
      }
      const report = asRecord(await response.json().catch(() => ({})));
      const status = (text(report.status) ?? "").toLowerCase();
      if (status === "completed") return;
      if (COPY_FAILED.has(status)) {
        const error = asRecord(report.error);
        throw new GraphApiError(
          text(error.message) ?? "A cópia não foi concluída.",
          response.status,
          text(error.code),
          report,
        );
      }
      await delay(monitorPace(response, reads), signal);
    }
  }

  /**
   * Asks Graph for a copy and waits for its outcome in the monitor Graph answers with: a copy
   * refused later (its name taken, say) fails here as one refused at once does.
   */
  async function copyItem(
    driveId: string,
    itemId: string,
    targetFolderId: string,
    copyOptions: { name?: string; conflictBehavior?: ConflictBehavior; signal?: AbortSignal } = {},
  ): Promise<void> {
    const body: Record<string, unknown> = {
      parentReference: targetReference(driveId, targetFolderId),
    };
    if (copyOptions.name !== undefined) body.name = copyOptions.name;
    const conflict = copyOptions.conflictBehavior ?? "fail";
    const response = await send(
      `drives/${driveId}/items/${itemId}/copy?@microsoft.graph.conflictBehavior=${conflict}`,
      { method: "POST", body },
    );
    const monitor = response.headers.get("location");
    if (monitor) await waitForCopy(monitor, copyOptions.signal);
  }

  async function uploadFiles(
    driveId: string,
    folderId: string,
    files: readonly UploadFile[],
    uploadOptions: { conflictBehavior?: ConflictBehavior } = {},
  ): Promise<UploadedItem[]> {
    const conflict = uploadOptions.conflictBehavior ?? "fail";
    const uploaded: UploadedItem[] = [];
    for (const file of files) {
      const path = `${childPath(driveId, folderId, encodeURIComponent(file.name))}:/content?@microsoft.graph.conflictBehavior=${conflict}`;
      try {
        const item = asRecord(
          await requestJson(path, {
            method: "PUT",
            body: file,
            headers: { "Content-Type": file.type || "application/octet-stream" },
          }),
        );
        // The drive item Graph made (its name may differ from the file's after a "rename").
        uploaded.push({ id: text(item.id) ?? "", name: text(item.name) ?? file.name });
      } catch (error) {
        if (!(error instanceof GraphApiError)) throw error;
        throw new GraphApiError(
          `Falha no upload de ${file.name}: ${error.message}`,
          error.status,
          error.code,
          error.raw,
        );
      }
    }
    return uploaded;
  }

  return {
    listDriveItems,
    getItem,
    getItemPreview,
    getItemContentBlob,
    getDownloadUrl,
    getFolderByPath,
    createFolder,
    ensureFolder,
    deleteItem,
    renameItem,
    moveItem,
    copyItem,
    uploadFiles,
  };
}
export type ItemRequests = ReturnType<typeof itemRequests>;
