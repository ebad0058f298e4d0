// The page's Microsoft Graph operations. Requests go from the page itself
// with the session's access token; every reply becomes one of the interface's
// records and every failure a GraphApiError (or a plain error with a fixed text).
import { encodeURI as base64UrlOf } from "js-base64";
import { isForbidden, isNameConflict, isNotFound } from "../errors";
import { asArray, asRecord, isRecord, nonBlank, parseJson, safeDecode, text } from "../json";
import { httpLink } from "../links";
import { GraphApiError } from "./errors";
import { timestampedName, versionCopyCandidates, versionCopyName } from "./names";
import {
  displayPath,
  ITEM_FIELDS,
  pathBelowRoot,
  toDriveSummary,
  toLibraryEntry,
  toRecycleBinEntries,
  toVersionEntries,
  type DriveMetadata,
  type DriveSummary,
  type LibraryEntry,
  type PersonEmail,
  type RecycleBinEntry,
  type SharedItemRef,
  type SiteInfo,
  type VersionEntry,
} from "./records";

export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

export interface GraphClientOptions {
  acquireToken: () => Promise<string>;
  /** The v1.0 service root, e.g. "https://graph.microsoft.com/v1.0" (no trailing "/"). */
  v1Root: string;
  betaRoot: string;
  fetch: FetchLike;
  log?: (message: string, error?: unknown) => void;
  createObjectUrl?: (blob: Blob) => string;
  now?: () => Date;
}

export const LISTING_PAGE_SIZE = 200;
export const LISTING_MAX_REQUESTS = 100;
export const SEARCH_MAX_FURTHER_PAGES = 10;
export const SEARCH_DEFAULT_MAX_ITEMS = 200;
export const PARENT_LOOKUP_BATCH = 6;

type Version = "v1" | "beta";

interface GraphRequest {
  method?: string;
  /** A plain object is sent as JSON; a Blob as it is. */
  body?: object | Blob;
  headers?: Record<string, string>;
  version?: Version;
}

export type ParentPathChoice = ((entry: LibraryEntry) => boolean) | "folders";

export interface SearchOptions {
  maxItems?: number;
  parentPathFor?: ParentPathChoice;
}

export type ConflictBehavior = "fail" | "replace" | "rename";

/** A file to upload: a Blob with the name it gets in the library (a File fits). */
export type UploadFile = Blob & { readonly name: string };

/** A drive item an upload created or replaced. */
export interface UploadedItem {
  id: string;
  name: string;
}

export interface RestoreVersionOptions {
  parentId?: string;
  originalName?: string;
  mimeType?: string;
}

export interface ShareLinkOptions {
  type: string;
  scope: string;
  recipients?: readonly string[];
  sendNotification?: boolean;
  expirationDateTime?: string;
}

export interface InviteOptions {
  recipients: readonly string[];
  message?: string;
  requireSignIn?: boolean;
  sendInvitation?: boolean;
  roles?: readonly string[];
}

export interface GrantOptions {
  recipients: readonly string[];
  roles: readonly string[];
}

export interface LinkResult {
  webUrl?: string;
  raw: unknown;
}

function targetReference(driveId: string, folderId: string): Record<string, string> {
  return folderId === "root" ? { path: `/drives/${driveId}/root` } : { id: folderId };
}

function itemBase(driveId: string, folderId: string): string {
  return folderId === "root" ? `drives/${driveId}/root` : `drives/${driveId}/items/${folderId}`;
}

/** The address under the folder: "root:/{name}" or "items/{id}:/{name}". */
function childPath(driveId: string, folderId: string, encodedName: string): string {
  return folderId === "root"
    ? `drives/${driveId}/root:/${encodedName}`
    : `drives/${driveId}/items/${folderId}:/${encodedName}`;
}

/** "u!" and the base64url form of the address's UTF-8 bytes, without padding. */
export function shareIdOf(address: string): string {
  return `u!${base64UrlOf(address)}`;
}

/** A quote inside a Graph string literal is written twice. */
export function quoteForGraph(value: string): string {
  return value.replaceAll("'", "''");
}

function isCurrentVersionRefusal(error: unknown): boolean {
  if (!(error instanceof GraphApiError)) return false;
  const message = error.message.toLowerCase();
  return ["content of the current version", "current version", "versão atual", "versao atual"].some(
    (t) => message.includes(t),
  );
}

async function toGraphError(response: Response): Promise<GraphApiError> {
  const statusText = response.statusText || `HTTP ${response.status}`;
  const body = await response.text().catch(() => "");
  if ((response.headers.get("content-type") ?? "").includes("application/json")) {
    const json = parseJson(body);
    const parsed = json === undefined ? body : json;
    const error = asRecord(asRecord(parsed).error);
    return new GraphApiError(
      nonBlank(error.message) ?? statusText,
      response.status,
      text(error.code),
      parsed,
    );
  }
  return new GraphApiError(body || statusText, response.status, undefined, body);
}

export function createGraphClient(options: GraphClientOptions) {
  const { acquireToken, v1Root, betaRoot } = options;
  const log = options.log ?? (() => undefined);
  const createObjectUrl = options.createObjectUrl ?? ((blob: Blob) => URL.createObjectURL(blob));
  const now = options.now ?? (() => new Date());
  const rootWebUrls = new Map<string, string>();
  const resolvedParents = new Map<string, { isRoot: true } | { isRoot: false; path: string }>();

  const rootOf = (version: Version) => (version === "beta" ? betaRoot : v1Root);

  /** Sends one request; a reply that is not 2xx is thrown as a GraphApiError. */
  async function send(path: string, request: GraphRequest = {}): Promise<Response> {
    const token = await acquireToken();
    const headers: Record<string, string> = {
      ...request.headers,
      Authorization: `Bearer ${token}`,
    };
    let body: BodyInit | undefined;
    if (request.body instanceof Blob) {
      body = request.body;
    } else if (request.body !== undefined) {
      body = JSON.stringify(request.body);
      const hasType = Object.keys(headers).some((name) => name.toLowerCase() === "content-type");
      if (!hasType) headers["Content-Type"] = "application/json";
    }
    const response = await options.fetch(`${rootOf(request.version ?? "v1")}/${path}`, {
      method: request.method ?? "GET",
      headers,
      ...(body === undefined ? {} : { body }),
    });
    if (!response.ok) throw await toGraphError(response);
    return response;
  }

  async function requestJson(path: string, request: GraphRequest = {}): Promise<unknown> {
    const response = await send(path, request);
    if (response.status === 204) return {};
    if (!(response.headers.get("content-type") ?? "").includes("application/json")) return {};
    const body = await response.text();
    return body === "" ? {} : (JSON.parse(body) as unknown);
  }

  /** The relative path of a next link on the same version root, or null. */
  function nextPath(link: unknown, version: Version = "v1"): string | null {
    const prefix = `${rootOf(version)}/`;
    return typeof link === "string" && link.startsWith(prefix) ? link.slice(prefix.length) : null;
  }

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

  async function listDriveItems(driveId: string, folderId = "root"): Promise<LibraryEntry[]> {
    const entries: LibraryEntry[] = [];
    let path: string | null =
      `${itemBase(driveId, folderId)}/children?$select=${ITEM_FIELDS}&$expand=thumbnails&$top=${LISTING_PAGE_SIZE}`;
    for (let requests = 0; path !== null && requests < LISTING_MAX_REQUESTS; requests += 1) {
      const page = asRecord(await requestJson(path));
      for (const item of asArray(page.value)) entries.push(toLibraryEntry(item, driveId));
      path = nextPath(page["@odata.nextLink"]);
    }
    return entries;
  }

  async function rootWebUrl(driveId: string): Promise<string | undefined> {
    const known = rootWebUrls.get(driveId);
    if (known !== undefined) return known;
    try {
      const root = asRecord(await requestJson(`drives/${driveId}/root?$select=webUrl`));
      const webUrl = text(root.webUrl);
      if (webUrl !== undefined) rootWebUrls.set(driveId, webUrl);
      return webUrl;
    } catch (error) {
      log("Falha ao obter a webUrl da raiz da biblioteca", error);
      return undefined;
    }
  }

  async function lookUpParent(driveId: string, parentId: string): Promise<void> {
    const key = `${driveId}:${parentId}`;
    try {
      const parent = asRecord(
        await requestJson(
          `drives/${driveId}/items/${parentId}?$select=id,name,parentReference,root`,
        ),
      );
      const reference = asRecord(parent.parentReference);
      if (parent.root !== undefined || typeof reference.path !== "string") {
        resolvedParents.set(key, { isRoot: true });
        return;
      }
      const above = pathBelowRoot(reference.path);
      const name = text(parent.name) ?? "";
      resolvedParents.set(key, { isRoot: false, path: above ? `${above}/${name}` : name });
    } catch {
      // Skipped: the entry simply shows no path.
    }
  }

  async function fillParentPaths(
    driveId: string,
    entries: LibraryEntry[],
    choice: ParentPathChoice | undefined,
  ): Promise<void> {
    if (entries.some((entry) => entry.parentPathRaw === undefined)) {
      const root = await rootWebUrl(driveId);
      if (root !== undefined) {
        const decodedRoot = safeDecode(root).replace(/\/$/, "");
        const prefix = `${decodedRoot}/`;
        for (const entry of entries) {
          if (entry.parentPathRaw !== undefined || entry.webUrl === undefined) continue;
          const address = safeDecode(entry.webUrl);
          if (!address.startsWith(prefix)) continue;
          const relative = address.slice(prefix.length);
          const cut = relative.lastIndexOf("/");
          if (cut < 0) {
            entry.parentIsRoot = true;
          } else {
            entry.parentPathRaw = relative.slice(0, cut);
            entry.parentPath = displayPath(entry.parentPathRaw);
          }
        }
      }
    }

    const wanted = (entry: LibraryEntry) =>
      choice === undefined ? true : choice === "folders" ? entry.kind === "folder" : choice(entry);
    const chosen = entries.filter(
      (entry) =>
        entry.parentPathRaw === undefined &&
        entry.parentIsRoot !== true &&
        entry.parentId !== undefined &&
        wanted(entry),
    );
    const missing = [
      ...new Set(
        chosen
          .map((entry) => entry.parentId ?? "")
          .filter((id) => !resolvedParents.has(`${driveId}:${id}`)),
      ),
    ];
    for (let start = 0; start < missing.length; start += PARENT_LOOKUP_BATCH) {
      const batch = missing.slice(start, start + PARENT_LOOKUP_BATCH);
      await Promise.all(batch.map((parentId) => lookUpParent(driveId, parentId)));
    }
    for (const entry of chosen) {
      const parent = resolvedParents.get(`${driveId}:${entry.parentId ?? ""}`);
      if (parent === undefined) continue;
      if (parent.isRoot) {
        entry.parentIsRoot = true;
      } else if (parent.path !== "") {
        entry.parentPathRaw = parent.path;
        entry.parentPath = displayPath(parent.path);
      }
    }
  }

  async function searchDriveItems(
    driveId: string,
    folderId: string,
    query: string,
    searchOptions: SearchOptions = {},
  ): Promise<LibraryEntry[]> {
    const trimmed = query.trim();
    if (trimmed === "") return [];
    const maxItems = searchOptions.maxItems ?? SEARCH_DEFAULT_MAX_ITEMS;
    const q = encodeURIComponent(quoteForGraph(trimmed));
    const first = `${itemBase(driveId, folderId)}/search(q='${q}')?$select=${ITEM_FIELDS}&$expand=thumbnails`;
    const entries: LibraryEntry[] = [];
    let page = asRecord(await requestJson(first));
    for (const item of asArray(page.value)) entries.push(toLibraryEntry(item, driveId));
    for (
      let further = 0;
      entries.length < maxItems && further < SEARCH_MAX_FURTHER_PAGES;
      further += 1
    ) {
      const next = nextPath(page["@odata.nextLink"]);
      if (next === null) break;
      page = asRecord(await requestJson(next));
      for (const item of asArray(page.value)) entries.push(toLibraryEntry(item, driveId));
    }
    const kept = entries.slice(0, maxItems);
    await fillParentPaths(driveId, kept, searchOptions.parentPathFor);
    return kept;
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

  async function copyItem(
    driveId: string,
    itemId: string,
    targetFolderId: string,
    copyOptions: { name?: string; conflictBehavior?: ConflictBehavior } = {},
  ): Promise<void> {
    const body: Record<string, unknown> = {
      parentReference: targetReference(driveId, targetFolderId),
    };
    if (copyOptions.name !== undefined) body.name = copyOptions.name;
    body["@microsoft.graph.conflictBehavior"] = copyOptions.conflictBehavior ?? "fail";
    await requestJson(`drives/${driveId}/items/${itemId}/copy`, { method: "POST", body });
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

  function getItem(driveId: string, itemId: string): Promise<unknown> {
    return requestJson(
      `drives/${driveId}/items/${itemId}?$select=id,name,webUrl,parentReference,folder`,
    );
  }

  function getItemPreview(driveId: string, itemId: string): Promise<unknown> {
    return requestJson(`drives/${driveId}/items/${itemId}/preview`, { method: "POST", body: {} });
  }

  async function listItemVersions(driveId: string, itemId: string): Promise<VersionEntry[]> {
    return toVersionEntries(await requestJson(`drives/${driveId}/items/${itemId}/versions`));
  }

  async function getItemContentBlob(driveId: string, itemId: string): Promise<Blob> {
    return (await send(`drives/${driveId}/items/${itemId}/content`)).blob();
  }

  async function getItemVersionContentBlob(
    driveId: string,
    itemId: string,
    versionId: string,
  ): Promise<Blob> {
    return (await send(`drives/${driveId}/items/${itemId}/versions/${versionId}/content`)).blob();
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

  async function getUserPhoto(): Promise<string | null> {
    try {
      const token = await acquireToken();
      const response = await options.fetch(`${v1Root}/me/photo/$value`, {
        headers: { Authorization: `Bearer ${token}` },
      });
      if (!response.ok) return null;
      return createObjectUrl(await response.blob());
    } catch (error) {
      log("Could not fetch user photo", error);
      return null;
    }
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

  async function getItemByShareUrl(address: string): Promise<SharedItemRef> {
    const item = asRecord(
      await requestJson(
        `shares/${shareIdOf(address)}/driveItem?$select=id,name,parentReference,webUrl`,
      ),
    );
    const parent = asRecord(item.parentReference);
    const ref: SharedItemRef = {};
    const itemId = text(item.id);
    if (itemId !== undefined) ref.itemId = itemId;
    const name = text(item.name);
    if (name !== undefined) ref.name = name;
    const driveId = text(parent.driveId);
    if (driveId !== undefined) ref.driveId = driveId;
    const parentPath = text(parent.path);
    if (parentPath !== undefined) ref.parentPath = parentPath;
    return ref;
  }

  async function createShareLink(
    driveId: string,
    itemId: string,
    linkOptions: ShareLinkOptions,
  ): Promise<LinkResult> {
    const recipients = linkOptions.recipients ?? [];
    const body: Record<string, unknown> = { type: linkOptions.type, scope: linkOptions.scope };
    if (recipients.length > 0) body.recipients = recipients.map((email) => ({ email }));
    if (typeof linkOptions.sendNotification === "boolean") {
      body.sendNotification = linkOptions.sendNotification;
    }
    if (linkOptions.expirationDateTime) body.expirationDateTime = linkOptions.expirationDateTime;
    const beta =
      linkOptions.type === "blocksDownload" ||
      recipients.length > 0 ||
      typeof linkOptions.sendNotification === "boolean" ||
      Boolean(linkOptions.expirationDateTime);
    const raw = await requestJson(`drives/${driveId}/items/${itemId}/createLink`, {
      method: "POST",
      body,
      version: beta ? "beta" : "v1",
    });
    const webUrl = httpLink(asRecord(asRecord(raw).link).webUrl);
    return webUrl === undefined ? { raw } : { webUrl, raw };
  }

  async function inviteToItem(
    driveId: string,
    itemId: string,
    inviteOptions: InviteOptions,
  ): Promise<LinkResult> {
    const roles = inviteOptions.roles?.length ? [...inviteOptions.roles] : ["read"];
    const raw = await requestJson(`drives/${driveId}/items/${itemId}/invite`, {
      method: "POST",
      body: {
        recipients: inviteOptions.recipients.map((email) => ({ email })),
        message: inviteOptions.message,
        requireSignIn: inviteOptions.requireSignIn ?? true,
        sendInvitation: inviteOptions.sendInvitation ?? true,
        roles,
      },
    });
    for (const value of asArray(asRecord(raw).value)) {
      const webUrl = httpLink(asRecord(asRecord(value).link).webUrl);
      if (webUrl !== undefined) return { webUrl, raw };
    }
    return { raw };
  }

  async function grantShareLinkAccess(
    linkAddress: string,
    grantOptions: GrantOptions,
  ): Promise<{ raw: unknown }> {
    const raw = await requestJson(`shares/${shareIdOf(linkAddress)}/permission/grant`, {
      method: "POST",
      body: {
        recipients: grantOptions.recipients.map((email) => ({ email })),
        roles: [...grantOptions.roles],
      },
    });
    return { raw };
  }

  async function listItemPermissions(
    driveId: string,
    itemId: string,
  ): Promise<{ value: unknown[]; truncated: boolean }> {
    const reply = asRecord(await requestJson(`drives/${driveId}/items/${itemId}/permissions`));
    return { value: [...asArray(reply.value)], truncated: reply["@odata.nextLink"] !== undefined };
  }

  async function searchPeopleEmails(query: string, limit = 8): Promise<PersonEmail[]> {
    const trimmed = query.trim();
    if (trimmed === "") return [];
    const count = Math.min(25, Math.max(1, Math.trunc(Number.isFinite(limit) ? limit : 8)));
    const found: PersonEmail[] = [];
    const add = (address: unknown, name: unknown) => {
      const clean = typeof address === "string" ? address.trim() : "";
      if (clean === "") return;
      const displayName = text(name);
      found.push(
        displayName === undefined ? { address: clean } : { address: clean, name: displayName },
      );
    };
    try {
      const reply = asRecord(
        await requestJson(`me/people?$search=${encodeURIComponent(`"${trimmed}"`)}&$top=${count}`, {
          headers: { ConsistencyLevel: "eventual" },
        }),
      );
      for (const value of asArray(reply.value)) {
        const person = asRecord(value);
        for (const email of asArray(person.scoredEmailAddresses)) {
          add(asRecord(email).address, person.displayName);
        }
        for (const email of asArray(person.emailAddresses)) {
          add(asRecord(email).address, person.displayName);
        }
        add(person.userPrincipalName, person.displayName);
      }
    } catch (error) {
      if (!isForbidden(error)) throw error;
      const q = quoteForGraph(trimmed);
      const filter = `startswith(mail,'${q}') or startswith(userPrincipalName,'${q}') or startswith(displayName,'${q}')`;
      try {
        const reply = asRecord(
          await requestJson(
            `users?$select=displayName,mail,userPrincipalName&$top=${count}&$filter=${encodeURIComponent(filter)}`,
          ),
        );
        for (const value of asArray(reply.value)) {
          const user = asRecord(value);
          add(nonBlank(user.mail) ?? user.userPrincipalName, user.displayName);
        }
      } catch {
        return [];
      }
    }
    const seen = new Set<string>();
    return found.filter((person) => {
      const key = person.address.toLowerCase();
      if (seen.has(key)) return false;
      seen.add(key);
      return true;
    });
  }

  return {
    listSiteLibraries,
    getSiteById,
    getSiteByUrl,
    listDriveItems,
    searchDriveItems,
    createFolder,
    ensureFolder,
    deleteItem,
    renameItem,
    moveItem,
    copyItem,
    uploadFiles,
    getDownloadUrl,
    getItem,
    getItemPreview,
    listItemVersions,
    getItemContentBlob,
    getItemVersionContentBlob,
    restoreItemVersionAsNewDocument,
    listRecycleBinItems,
    restoreRecycleBinItem,
    restoreRecycleBinItems,
    getUserPhoto,
    getDriveMetadata,
    getFolderByPath,
    getItemByShareUrl,
    createShareLink,
    inviteToItem,
    grantShareLinkAccess,
    listItemPermissions,
    searchPeopleEmails,
  };
}

export type GraphClient = ReturnType<typeof createGraphClient>;
