// A site's recycle bin: its items and restoring them.
import type { GraphCore } from "./core";
import { GraphApiError } from "./errors";
import { toRecycleBinEntries, type RecycleBinEntry } from "./records";

export function recycleBinRequests(core: GraphCore) {
  const { requestJson } = core;

  async function listRecycleBinItems(siteId: string): Promise<RecycleBinEntry[]> {
    return toRecycleBinEntries(
      await requestJson(`sites/${siteId}/recycleBin/items`, { version: "beta" }),
    );
  }

  async function restoreRecycleBinItem(siteId: string, id: string): Promise<void> {
    const trimmed = id.trim();
    if (trimmed === "") throw new Error("Item inválido para restauração.");
    try {
      await requestJson(`sites/${siteId}/recycleBin/items/restore`, {
        method: "POST",
        body: { ids: [trimmed] },
        version: "beta",
      });
    } catch (error) {
      if (!(error instanceof GraphApiError) || (error.status !== 404 && error.status !== 405)) {
        throw error;
      }
      await requestJson(`sites/${siteId}/recycleBin/items/${trimmed}/restore`, {
        method: "POST",
        version: "beta",
      });
    }
  }

  async function restoreRecycleBinItems(siteId: string, ids: readonly string[]): Promise<void> {
    const kept = ids.map((id) => id.trim()).filter((id) => id !== "");
    if (kept.length === 0) return;
    await requestJson(`sites/${siteId}/recycleBin/items/restore`, {
      method: "POST",
      body: { ids: kept },
      version: "beta",
    });
  }

  return {
    listRecycleBinItems,
    restoreRecycleBinItem,
    restoreRecycleBinItems,
  };
}
