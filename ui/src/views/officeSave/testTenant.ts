// A small Graph tenant for the save dialog's tests: drives with folders and
// files, answering listings, searches, items by id and by path, shares and
// drive metadata, with switches to delay or fail a request.
import { config } from "../../config";
import { shareIdOf } from "../../lib/graph";
import { graphError, jsonReply, type StubRequest, type StubRoute } from "../../test/fetchStub";

const V1 = config.graphV1Root;

export interface TenantItem {
  id: string;
  name: string;
  /** The parent folder's id; "root" for the library root. */
  parent: string;
  folder?: boolean;
}

export interface TenantDrive {
  id: string;
  name: string;
  siteId?: string;
  items: TenantItem[];
}

export interface Tenant {
  drives: TenantDrive[];
  /** Sites and their libraries. */
  sites?: Record<string, string[]>;
  /** Share addresses and the item they stand for (drive id, item id). */
  shares?: Record<string, { driveId: string; itemId: string }>;
  /** A request whose path matches fails with 500 while the switch returns true. */
  fail?: (path: string) => boolean;
  /** A request whose path matches waits for the promise returned. */
  hold?: (path: string) => Promise<void> | undefined;
}

function driveOf(tenant: Tenant, id: string): TenantDrive {
  const drive = tenant.drives.find((d) => d.id === id);
  if (drive === undefined) throw new Error(`no drive ${id}`);
  return drive;
}

function pathOf(drive: TenantDrive, id: string): string {
  if (id === "root") return "";
  const item = drive.items.find((i) => i.id === id);
  if (item === undefined) return "";
  const above = pathOf(drive, item.parent);
  return above === "" ? item.name : `${above}/${item.name}`;
}

function webUrlOf(drive: TenantDrive, id: string): string {
  const base = `https://contoso.sharepoint.com/${encodeURIComponent(drive.name)}`;
  const path = pathOf(drive, id);
  return path === "" ? base : `${base}/${path.split("/").map(encodeURIComponent).join("/")}`;
}

function graphItem(drive: TenantDrive, item: TenantItem) {
  const above = pathOf(drive, item.parent);
  return {
    id: item.id,
    name: item.name,
    webUrl: webUrlOf(drive, item.id),
    parentReference: {
      driveId: drive.id,
      id: item.parent === "root" ? `${drive.id}-root` : item.parent,
      path: `/drives/${drive.id}/root:${above === "" ? "" : `/${encodeURIComponent(above).replace(/%2F/g, "/")}`}`,
    },
    ...(item.folder === true ? { folder: { childCount: 0 } } : { file: { mimeType: "x" } }),
  };
}

/** The stub routes that answer from the tenant; `calls` counts searches by query. */
export function tenantRoutes(tenant: Tenant): StubRoute[] {
  const answer =
    (reply: (request: StubRequest) => Response) =>
    async (request: StubRequest): Promise<Response> => {
      const path = request.url.slice(V1.length).replace(/^\//, "");
      const waiting = tenant.hold?.(path);
      if (waiting !== undefined) await waiting;
      if (tenant.fail?.(path) === true) return graphError(500, "generalException", "falhou");
      return reply(request);
    };
  const children = (driveId: string, folderId: string) => {
    const drive = driveOf(tenant, driveId);
    const parent = folderId === `${driveId}-root` ? "root" : folderId;
    return jsonReply(200, {
      value: drive.items.filter((i) => i.parent === parent).map((i) => graphItem(drive, i)),
    });
  };
  return [
    {
      url: /\/drives\/[^/]+\/root\/children\?/,
      reply: answer((r) => children(/drives\/([^/]+)\//.exec(r.url)?.[1] ?? "", "root")),
    },
    {
      url: /\/drives\/[^/]+\/items\/[^/]+\/children\?/,
      reply: answer((r) => {
        const m = /drives\/([^/]+)\/items\/([^/]+)\/children/.exec(r.url);
        return children(m?.[1] ?? "", m?.[2] ?? "");
      }),
    },
    {
      url: /\/search\(q=/,
      reply: answer((r) => {
        const m = /drives\/([^/]+)\/(?:root|items\/([^/]+))\/search\(q='([^']*)'\)/.exec(r.url);
        const drive = driveOf(tenant, m?.[1] ?? "");
        const start = m?.[2] ?? "root";
        const query = decodeURIComponent(m?.[3] ?? "").toLowerCase();
        const below = (item: TenantItem): boolean =>
          start === "root" ||
          item.parent === start ||
          (item.parent !== "root" &&
            below(drive.items.find((i) => i.id === item.parent) as TenantItem));
        const hits = drive.items.filter((i) => i.name.toLowerCase().includes(query) && below(i));
        // Search hits come without parent paths, as Graph's do.
        return jsonReply(200, {
          value: hits.map((i) => {
            const item = graphItem(drive, i);
            return { ...item, parentReference: { driveId: drive.id, id: item.parentReference.id } };
          }),
        });
      }),
    },
    {
      url: /\/drives\/[^/]+\/root\?\$select=webUrl/,
      reply: answer((r) => {
        const drive = driveOf(tenant, /drives\/([^/]+)\//.exec(r.url)?.[1] ?? "");
        return jsonReply(200, { webUrl: webUrlOf(drive, "root") });
      }),
    },
    {
      url: /\/drives\/[^/]+\/root:\/[^?]*\?\$select=id,name$/,
      reply: answer((r) => {
        const m = /drives\/([^/]+)\/root:\/([^?]*)\?/.exec(r.url);
        const drive = driveOf(tenant, m?.[1] ?? "");
        const wanted = (m?.[2] ?? "").split("/").map(decodeURIComponent).join("/");
        const found = drive.items.find((i) => i.folder === true && pathOf(drive, i.id) === wanted);
        return found === undefined
          ? graphError(404, "itemNotFound", "não existe")
          : jsonReply(200, { id: found.id, name: found.name });
      }),
    },
    {
      url: /\/drives\/[^/]+\/items\/[^/?]+\?\$select=/,
      reply: answer((r) => {
        const m = /drives\/([^/]+)\/items\/([^/?]+)\?/.exec(r.url);
        const drive = driveOf(tenant, m?.[1] ?? "");
        const id = m?.[2] ?? "";
        if (id === `${drive.id}-root`) return jsonReply(200, { id, name: "root", root: {} });
        const item = drive.items.find((i) => i.id === id);
        return item === undefined
          ? graphError(404, "itemNotFound", "não existe")
          : jsonReply(200, graphItem(drive, item));
      }),
    },
    {
      url: /\/drives\/[^/?]+\?\$select=sharepointIds,name/,
      reply: answer((r) => {
        const drive = driveOf(tenant, /drives\/([^/?]+)\?/.exec(r.url)?.[1] ?? "");
        return jsonReply(200, {
          name: drive.name,
          ...(drive.siteId === undefined ? {} : { sharepointIds: { siteId: drive.siteId } }),
        });
      }),
    },
    {
      url: /\/shares\/[^/]+\/driveItem/,
      reply: answer((r) => {
        const id = /shares\/([^/]+)\/driveItem/.exec(r.url)?.[1] ?? "";
        for (const [address, target] of Object.entries(tenant.shares ?? {})) {
          if (shareIdOf(address) !== id) continue;
          const drive = driveOf(tenant, target.driveId);
          const item = drive.items.find((i) => i.id === target.itemId);
          if (item !== undefined) return jsonReply(200, graphItem(drive, item));
        }
        return graphError(404, "itemNotFound", "não existe");
      }),
    },
    {
      url: /\/sites\/[^/]+\/drives\?/,
      reply: answer((r) => {
        const site = /sites\/([^/]+)\/drives/.exec(r.url)?.[1] ?? "";
        const ids = tenant.sites?.[site] ?? [];
        return jsonReply(200, {
          value: ids.map((id) => {
            const drive = driveOf(tenant, id);
            return { id, name: drive.name, webUrl: webUrlOf(drive, "root") };
          }),
        });
      }),
    },
  ];
}

export const V1_ROOT = V1;
