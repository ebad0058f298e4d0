// Sites, their libraries and drives, and the signed-in user's photo.
import { asArray, asRecord, text } from "../json";
import { httpLink } from "../links";
import type { GraphCore } from "./core";
import { toDriveSummary, type DriveMetadata, type DriveSummary, type SiteInfo } from "./records";

export function siteRequests(core: GraphCore) {
  const { requestJson, acquireToken, fetch, v1Root, createObjectUrl, log } = core;

  async function listSiteLibraries(siteId: string): Promise<DriveSummary[]> {
    const reply = await requestJson(`sites/${siteId}/drives?$select=id,name,webUrl,driveType`);
    return asArray(asRecord(reply).value).map(toDriveSummary);
  }

  async function getSiteById(siteId: string): Promise<SiteInfo> {
    const site = asRecord(await requestJson(`sites/${siteId}?$select=id,displayName,name,webUrl`));
    const info: SiteInfo = {
      id: text(site.id) || siteId,
      name: text(site.displayName) || text(site.name) || siteId,
    };
    const webUrl = httpLink(site.webUrl);
    if (webUrl !== undefined) info.webUrl = webUrl;
    return info;
  }

  async function getSiteByUrl(address: string): Promise<SiteInfo> {
    let url: URL;
    try {
      url = new URL(address);
    } catch {
      throw new Error("URL do site inválida. Informe o endereço completo do SharePoint.");
    }
    const path = url.pathname.endsWith("/") ? url.pathname.slice(0, -1) : url.pathname;
    const sitePath = path === "" ? `sites/${url.hostname}` : `sites/${url.hostname}:${path}`;
    const site = asRecord(await requestJson(`${sitePath}?$select=id,displayName,name,webUrl`));
    return {
      id: text(site.id) ?? "",
      name: text(site.displayName) || text(site.name) || path || url.hostname,
      webUrl: httpLink(site.webUrl) ?? `${url.origin}${path}`,
    };
  }

  async function getDriveMetadata(driveId: string): Promise<DriveMetadata> {
    const drive = asRecord(await requestJson(`drives/${driveId}?$select=sharepointIds,name`));
    const metadata: DriveMetadata = {};
    const siteId = text(asRecord(drive.sharepointIds).siteId);
    if (siteId !== undefined) metadata.siteId = siteId;
    const name = text(drive.name);
    if (name !== undefined) metadata.name = name;
    return metadata;
  }

  async function getUserPhoto(): Promise<string | null> {
    try {
      const token = await acquireToken();
      const response = await fetch(`${v1Root}/me/photo/$value`, {
        headers: { Authorization: `Bearer ${token}` },
      });
      if (!response.ok) return null;
      return createObjectUrl(await response.blob());
    } catch (error) {
      log("Could not fetch user photo", error);
      return null;
    }
  }

  return {
    listSiteLibraries,
    getSiteById,
    getSiteByUrl,
    getDriveMetadata,
    getUserPhoto,
  };
}
