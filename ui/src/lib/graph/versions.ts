// A document's versions: listing them, reading one, and restoring one as a new document beside it.
import { isNotFound } from "../errors";
import { asRecord, text } from "../json";
import { childPath, type GraphCore } from "./core";
import { GraphApiError } from "./errors";
import type { ItemRequests } from "./items";
import { timestampedName, versionCopyCandidates, versionCopyName } from "./names";
import { toVersionEntries, type VersionEntry } from "./records";

export interface RestoreVersionOptions {
  parentId?: string;
  originalName?: string;
  mimeType?: string;
}

function isCurrentVersionRefusal(error: unknown): boolean {
  if (!(error instanceof GraphApiError)) return false;
  const message = error.message.toLowerCase();
  return ["content of the current version", "current version", "versão atual", "versao atual"].some(
    (t) => message.includes(t),
  );
}

export function versionRequests(
  core: GraphCore,
  items: Pick<ItemRequests, "uploadFiles" | "copyItem">,
) {
  const { requestJson, send, fetchUnauthenticated, now } = core;

  const { uploadFiles, copyItem } = items;

  async function listItemVersions(driveId: string, itemId: string): Promise<VersionEntry[]> {
    return toVersionEntries(await requestJson(`drives/${driveId}/items/${itemId}/versions`));
  }

  /**
   * A version's bytes through the download address its record carries (page script cannot
   * follow `/content`'s redirect); a version without one is asked for its `/content`, which
   * is where the service refuses the current version's content.
   */
  async function getItemVersionContentBlob(
    driveId: string,
    itemId: string,
    versionId: string,
  ): Promise<Blob> {
    const address = `drives/${driveId}/items/${itemId}/versions/${encodeURIComponent(versionId)}`;
    const downloadUrl = text(asRecord(await requestJson(address))["@microsoft.graph.downloadUrl"]);
    if (downloadUrl) return (await fetchUnauthenticated(downloadUrl)).blob();
    return (await send(`${address}/content`)).blob();
  }

  async function isNameTaken(driveId: string, parentId: string, name: string): Promise<boolean> {
    try {
      await requestJson(`${childPath(driveId, parentId, encodeURIComponent(name))}?$select=id`);
      return true;
    } catch (error) {
      if (isNotFound(error)) return false;
      throw error;
    }
  }

  async function restoreItemVersionAsNewDocument(
    driveId: string,
    itemId: string,
    version: { readonly id?: string } | null | undefined,
    restoreOptions: RestoreVersionOptions = {},
  ): Promise<{ name: string; method: "upload" | "copy" }> {
    const versionId = version?.id;
    if (!versionId) throw new Error("Versão inválida.");
    let parentId = restoreOptions.parentId;
    let originalName = restoreOptions.originalName;
    if (!parentId || !originalName) {
      const item = asRecord(
        await requestJson(`drives/${driveId}/items/${itemId}?$select=name,parentReference`),
      );
      parentId ||= text(asRecord(item.parentReference).id) || "root";
      originalName ||= text(item.name) || "Documento";
    }
    const base = versionCopyName(originalName, versionId);
    let freeName: string | undefined;
    for (const candidate of versionCopyCandidates(base)) {
      if (!(await isNameTaken(driveId, parentId, candidate))) {
        freeName = candidate;
        break;
      }
    }
    freeName ??= timestampedName(base, now());
    try {
      const content = await getItemVersionContentBlob(driveId, itemId, versionId);
      const type = restoreOptions.mimeType || content.type || "application/octet-stream";
      await uploadFiles(driveId, parentId, [new File([content], freeName, { type })], {
        conflictBehavior: "fail",
      });
      return { name: freeName, method: "upload" };
    } catch (error) {
      if (!isCurrentVersionRefusal(error)) throw error;
      await copyItem(driveId, itemId, parentId, { name: freeName, conflictBehavior: "fail" });
      return { name: freeName, method: "copy" };
    }
  }

  return {
    listItemVersions,
    getItemVersionContentBlob,
    restoreItemVersionAsNewDocument,
  };
}
