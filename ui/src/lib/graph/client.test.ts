import { describe, expect, it, vi } from "vitest";
import {
  bodyText,
  graphError,
  jsonReply,
  scriptedFetch,
  textReply,
  type StubRequest,
  type StubRoute,
} from "../../test/fetchStub";
import { createGraphClient, shareIdOf, type GraphClientOptions } from "./client";
import { isNameConflict } from "../errors";
import { GraphApiError } from "./errors";
import { COPY_MONITOR_MAX_READS } from "./items";
import { formatDateTime, ITEM_FIELDS } from "./records";

const V1 = "https://graph.test/v1.0";
const BETA = "https://graph.test/beta";
const D = "b!drive";

function client(routes: StubRoute[], extra: Partial<GraphClientOptions> = {}) {
  const stub = scriptedFetch(routes);
  const graph = createGraphClient({
    acquireToken: () => Promise.resolve("tok"),
    v1Root: V1,
    betaRoot: BETA,
    fetch: stub.fetch,
    createObjectUrl: () => "blob:photo",
    now: () => new Date("2025-06-01T12:34:56.789Z"),
    ...extra,
  });
  const paths = () => stub.requests.map((r) => `${r.method} ${r.url}`);
  return { graph, requests: stub.requests, paths };
}

async function rejection(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    () => {
      throw new Error("expected a failure");
    },
    (e: unknown) => e,
  );
}

function file(name: string, extra: Record<string, unknown> = {}) {
  return { id: `id-${name}`, name, file: { mimeType: "text/plain" }, size: 10, ...extra };
}

describe("the common request rule", () => {
  it("sends the bearer token, JSON bodies with their type, and reads 204 as an empty object", async () => {
    const { graph, requests } = client([
      {
        method: "PATCH",
        url: `${V1}/drives/${D}/items/i1`,
        reply: () => new Response(null, { status: 204 }),
      },
    ]);

    await expect(graph.renameItem(D, "i1", "Novo.docx")).resolves.toBeUndefined();

    expect(requests[0]?.headers).toEqual({
      authorization: "Bearer tok",
      "content-type": "application/json",
    });
    expect(requests[0]?.body).toBe('{"name":"Novo.docx"}');
  });

  it.each([
    [
      "a Graph error body",
      () => graphError(404, "itemNotFound", "The resource could not be found."),
      { message: "The resource could not be found.", status: 404, code: "itemNotFound" },
    ],
    [
      "a JSON body without a message",
      () => jsonReply(500, { error: { code: "generalException" } }, "Internal Server Error"),
      { message: "Internal Server Error", status: 500, code: "generalException" },
    ],
    [
      "a text body",
      () => textReply(502, "Bad gateway upstream", "Bad Gateway"),
      {
        message: "Bad gateway upstream",
        status: 502,
        code: undefined,
        raw: "Bad gateway upstream",
      },
    ],
    [
      "an empty text body",
      () => textReply(503, "", "Service Unavailable"),
      { message: "Service Unavailable", status: 503, code: undefined, raw: "" },
    ],
  ])("turns %s into a GraphApiError", async (_case, reply, expected) => {
    const { graph } = client([{ url: /./, reply }]);

    const error = await rejection(graph.getItem(D, "i1"));

    expect(error).toBeInstanceOf(GraphApiError);
    expect(error).toMatchObject({ name: "GraphApiError", ...expected });
  });

  it("passes a failure of acquireToken on unchanged and sends nothing", async () => {
    const stub = scriptedFetch([]);
    const failure = new Error("Sessão expirada.");
    const graph = createGraphClient({
      acquireToken: () => Promise.reject(failure),
      v1Root: V1,
      betaRoot: BETA,
      fetch: stub.fetch,
    });
    await expect(graph.listSiteLibraries("s1")).rejects.toBe(failure);
    expect(stub.requests).toEqual([]);
  });
});

describe("listDriveItems", () => {
  function pagedFolder(total: number, nextLinkOf: (skip: number) => string) {
    return (request: StubRequest) => {
      const skip = Number(new URL(request.url).searchParams.get("$skiptoken") ?? "0");
      const value = Array.from({ length: Math.min(200, total - skip) }, (_, k) =>
        file(`f-${skip + k}.txt`),
      );
      const body: Record<string, unknown> = { value };
      if (skip + 200 < total) body["@odata.nextLink"] = nextLinkOf(skip + 200);
      return jsonReply(200, body);
    };
  }

  it("reads a folder of 450 items in three requests, following the next links", async () => {
    const { graph, paths } = client([
      {
        url: /\/children/,
        reply: pagedFolder(450, (skip) => `${V1}/drives/${D}/items/f1/children?$skiptoken=${skip}`),
      },
    ]);

    const entries = await graph.listDriveItems(D, "f1");

    expect(entries).toHaveLength(450);
    expect(entries[449]?.name).toBe("f-449.txt");
    expect(paths()).toEqual([
      `GET ${V1}/drives/${D}/items/f1/children?$select=${ITEM_FIELDS}&$expand=thumbnails&$top=200`,
      `GET ${V1}/drives/${D}/items/f1/children?$skiptoken=200`,
      `GET ${V1}/drives/${D}/items/f1/children?$skiptoken=400`,
    ]);
  });

  it.each([
    ["another host", "https://evil.example/v1.0/drives/x/children?$skiptoken=200"],
    ["the beta root", `${BETA}/drives/${D}/root/children?$skiptoken=200`],
    ["a root without the slash", "https://graph.test/v1.0evil/x"],
  ])("stops at a next link on %s and keeps what it read", async (_case, link) => {
    const { graph, requests } = client([
      { url: /\/children/, reply: pagedFolder(450, () => link) },
    ]);

    const entries = await graph.listDriveItems(D);

    expect(entries).toHaveLength(200);
    expect(requests).toHaveLength(1);
    expect(requests[0]?.url).toContain(`${V1}/drives/${D}/root/children?`);
  });

  it("stops after 100 requests", async () => {
    const { graph, requests } = client([
      {
        url: /\/children/,
        reply: () =>
          jsonReply(200, {
            value: [file("a")],
            "@odata.nextLink": `${V1}/drives/${D}/root/children?n`,
          }),
      },
    ]);
    await expect(graph.listDriveItems(D)).resolves.toHaveLength(100);
    expect(requests).toHaveLength(100);
  });
});

describe("records", () => {
  it("maps drive items into library entries", async () => {
    const { graph } = client([
      {
        url: /\/children/,
        reply: () =>
          jsonReply(200, {
            value: [
              {
                id: "1",
                name: "Relatórios",
                folder: { childCount: 3 },
                parentReference: { id: "p", path: "/drives/b!drive/root:/Pasta%20A/Sub" },
                webUrl: "https://contoso.sharepoint.com/sites/F/Relat%C3%B3rios",
              },
              {
                id: "2",
                name: "foto.jpg",
                image: {},
                file: { mimeType: "image/jpeg" },
                size: 1_572_864,
                lastModifiedDateTime: "2024-03-05T14:05:00Z",
                followed: { followedDateTime: "2024-03-06T10:00:00Z" },
                parentReference: { path: "/drives/b!drive/root:" },
                webUrl: "javascript:alert(1)",
              },
              { id: "3", file: {}, size: 512 },
              { id: "4", size: 0 },
            ],
          }),
      },
    ]);

    const [folder, image, document, bare] = await graph.listDriveItems(D);

    expect(folder).toMatchObject({
      kind: "folder",
      size: "—",
      modified: "—",
      driveId: D,
      parentId: "p",
      parentPathRaw: "Pasta A/Sub",
      parentPath: "Pasta A / Sub",
      webUrl: "https://contoso.sharepoint.com/sites/F/Relat%C3%B3rios",
      isFavorite: false,
    });
    expect(image).toMatchObject({
      kind: "image",
      size: "1.5 MB",
      sizeBytes: 1_572_864,
      mimeType: "image/jpeg",
      isFavorite: true,
      modifiedDateTime: "2024-03-05T14:05:00Z",
      modified: new Date("2024-03-05T14:05:00Z").toLocaleString("pt-BR"),
    });
    expect(image?.parentPathRaw).toBeUndefined();
    // Only web addresses are kept as links.
    expect(image?.webUrl).toBeUndefined();
    expect(document).toMatchObject({ kind: "document", name: "Item sem nome", size: "512 B" });
    expect(bare).toMatchObject({ kind: "file", size: "—" });
  });

  it("sorts versions and recycle-bin entries newest first and drops those without an id", async () => {
    const { graph } = client([
      {
        url: `${V1}/drives/${D}/items/i1/versions`,
        reply: () =>
          jsonReply(200, {
            value: [
              { id: "1.0", lastModifiedDateTime: "2024-01-01T00:00:00Z", size: 100 },
              { lastModifiedDateTime: "2024-05-01T00:00:00Z" },
              {
                id: "3.0",
                lastModifiedDateTime: "2024-03-01T00:00:00Z",
                lastModifiedBy: { user: { displayName: "Ana" } },
              },
              { id: "x" },
            ],
          }),
      },
      {
        url: `${BETA}/sites/s1/recycleBin/items`,
        reply: () =>
          jsonReply(200, {
            value: [
              { id: "a", name: "velho.txt", deletedDateTime: "2024-01-01T00:00:00Z" },
              {
                id: "b",
                folder: {},
                deletedDateTime: "2024-02-01T00:00:00Z",
                deletedFromLocation: "Docs/X",
              },
              { name: "sem id" },
            ],
          }),
      },
    ]);

    const versions = await graph.listItemVersions(D, "i1");
    expect(versions.map((v) => v.id)).toEqual(["3.0", "1.0", "x"]);
    expect(versions[0]?.modifiedBy).toBe("Ana");
    expect(versions[1]?.size).toBe("100 B");

    const bin = await graph.listRecycleBinItems("s1");
    expect(bin.map((e) => e.id)).toEqual(["b", "a"]);
    expect(bin[0]).toMatchObject({
      name: "Item sem nome",
      isFolder: true,
      deletedFromLocation: "Docs/X",
    });
    expect(bin[1]?.isFolder).toBeUndefined();
  });
});

describe("searchDriveItems", () => {
  it("doubles apostrophes and encodes the query; a blank query sends nothing", async () => {
    const { graph, paths } = client([
      { url: /search/, reply: () => jsonReply(200, { value: [] }) },
    ]);

    await expect(graph.searchDriveItems(D, "root", "   ")).resolves.toEqual([]);
    expect(paths()).toEqual([]);

    await graph.searchDriveItems(D, "f1", "  Proposta d'Ana  ");
    expect(paths()).toEqual([
      `GET ${V1}/drives/${D}/items/f1/search(q='Proposta%20d''Ana')?$select=${ITEM_FIELDS}&$expand=thumbnails`,
    ]);
  });

  it("reads at most 11 pages and keeps the first maxItems entries", async () => {
    const { graph, requests } = client([
      {
        url: /search|skiptoken/,
        reply: () =>
          jsonReply(200, {
            value: [file("a", { parentReference: { path: "/drive/root:/X" } })],
            "@odata.nextLink": `${V1}/drives/${D}/root/search(q='a')?$skiptoken=n`,
          }),
      },
    ]);

    await expect(graph.searchDriveItems(D, "root", "a", { maxItems: 50 })).resolves.toHaveLength(
      11,
    );
    expect(requests).toHaveLength(11);
    await expect(graph.searchDriveItems(D, "root", "a", { maxItems: 3 })).resolves.toHaveLength(3);
    expect(requests).toHaveLength(14);
  });

  it("places hits by the library root's address, then looks up the remaining parents once", async () => {
    const hits = [
      file("na-raiz.txt", { webUrl: "https://c.sharepoint.com/sites/F/Docs/na-raiz.txt" }),
      file("fundo.txt", {
        webUrl: "https://c.sharepoint.com/sites/F/Docs/Rel%C3%A1t/2024/fundo.txt",
      }),
      file("Plano.docx", {
        webUrl: "https://c.sharepoint.com/sites/F/_layouts/15/Doc.aspx?sourcedoc=x",
        parentReference: { id: "p-deep" },
      }),
      file("Outro.docx", {
        webUrl: "https://c.sharepoint.com/sites/F/_layouts/15/Doc.aspx?sourcedoc=y",
        parentReference: { id: "p-root" },
      }),
    ];
    const { graph, paths } = client([
      { url: /search/, reply: () => jsonReply(200, { value: hits }) },
      {
        url: `${V1}/drives/${D}/root?$select=webUrl`,
        reply: () => jsonReply(200, { webUrl: "https://c.sharepoint.com/sites/F/Docs/" }),
      },
      {
        url: `${V1}/drives/${D}/items/p-deep?$select=id,name,parentReference,root`,
        reply: () =>
          jsonReply(200, {
            id: "p-deep",
            name: "Q1",
            parentReference: { path: "/drives/x/root:/Rel%C3%A1t" },
          }),
      },
      {
        url: `${V1}/drives/${D}/items/p-root?$select=id,name,parentReference,root`,
        reply: () => jsonReply(200, { id: "p-root", name: "root", root: {} }),
      },
    ]);

    const found = await graph.searchDriveItems(D, "root", "x");

    expect(found.map((e) => [e.name, e.parentIsRoot, e.parentPathRaw, e.parentPath])).toEqual([
      ["na-raiz.txt", true, undefined, undefined],
      ["fundo.txt", undefined, "Relát/2024", "Relát / 2024"],
      ["Plano.docx", undefined, "Relát/Q1", "Relát / Q1"],
      ["Outro.docx", true, undefined, undefined],
    ]);

    const before = paths().length;
    await graph.searchDriveItems(D, "root", "x");
    // The root address and both parents are remembered by this client.
    expect(paths().slice(before)).toEqual([expect.stringContaining("/search(")]);
  });

  it("looks parents up six at a time, only for the chosen entries, skipping failures", async () => {
    let inFlight = 0;
    let most = 0;
    const hits = Array.from({ length: 14 }, (_, n) =>
      file(
        `h${n}`,
        n < 13
          ? { folder: {}, parentReference: { id: `p${n}` } }
          : { parentReference: { id: "px" } },
      ),
    );
    const { graph, paths } = client(
      [
        { url: /search/, reply: () => jsonReply(200, { value: hits }) },
        { url: /\/root\?\$select=webUrl$/, reply: () => graphError(500, "boom", "falhou") },
        {
          url: /\/items\/p\d+\?/,
          reply: async (request) => {
            inFlight += 1;
            most = Math.max(most, inFlight);
            await new Promise((resolve) => setTimeout(resolve, 5));
            inFlight -= 1;
            if (request.url.includes("/p3?")) return graphError(404, "itemNotFound", "gone");
            return jsonReply(200, { name: "Pasta", parentReference: { path: "/drive/root:" } });
          },
        },
      ],
      { log: vi.fn() },
    );

    const found = await graph.searchDriveItems(D, "root", "h", { parentPathFor: "folders" });

    expect(most).toBe(6);
    expect(paths().filter((p) => p.includes("/items/p"))).toHaveLength(13);
    expect(found[0]?.parentPathRaw).toBe("Pasta");
    expect(found[3]?.parentPathRaw).toBeUndefined();
    expect(found[13]?.parentPathRaw).toBeUndefined();
  });
});

describe("ensureFolder", () => {
  const childrenList = `${V1}/drives/${D}/items/f1/children?$select=id,name,folder&$top=999`;
  const existing = () =>
    jsonReply(200, {
      value: [
        { id: "file-1", name: "Contratos" },
        { id: "dir-2", name: "CONTRATOS", folder: {} },
      ],
    });

  it.each([
    ["a 409", () => graphError(409, "nameAlreadyExists", "Name already exists")],
    ["a message saying it exists", () => graphError(400, "invalidRequest", "O item já existe")],
  ])("after %s, returns the existing folder whatever its case", async (_case, conflict) => {
    const { graph, paths } = client([
      { method: "POST", url: `${V1}/drives/${D}/items/f1/children`, reply: conflict },
      { url: childrenList, reply: existing },
    ]);

    await expect(graph.ensureFolder(D, "f1", "contratos")).resolves.toEqual({
      id: "dir-2",
      name: "CONTRATOS",
    });
    expect(paths()).toEqual([`POST ${V1}/drives/${D}/items/f1/children`, `GET ${childrenList}`]);
  });

  it("fails when the name belongs only to a file, and passes other failures on", async () => {
    const { graph } = client([
      {
        method: "POST",
        url: `${V1}/drives/${D}/items/f1/children`,
        reply: (r) =>
          bodyText(r).includes("Negado")
            ? graphError(403, "accessDenied", "Access denied")
            : graphError(409, "nameAlreadyExists", "exists"),
      },
      { url: childrenList, reply: () => jsonReply(200, { value: [{ id: "x", name: "Notas" }] }) },
    ]);

    await expect(graph.ensureFolder(D, "f1", "Notas")).rejects.toThrow(
      'Já existe um item chamado "Notas" no destino que não é uma pasta.',
    );
    await expect(graph.ensureFolder(D, "f1", "Negado")).rejects.toMatchObject({ status: 403 });
  });

  it("returns a new folder as created, with the create body Graph expects", async () => {
    const { graph, requests } = client([
      {
        method: "POST",
        url: `${V1}/drives/${D}/root/children`,
        reply: () => jsonReply(201, { id: "new", name: "Nova" }),
      },
    ]);
    await expect(graph.ensureFolder(D, "root", "Nova")).resolves.toEqual({
      id: "new",
      name: "Nova",
    });
    expect(JSON.parse(bodyText(requests[0]))).toEqual({
      name: "Nova",
      folder: {},
      "@microsoft.graph.conflictBehavior": "fail",
    });
  });
});

describe("a copy's outcome, read from its monitor", () => {
  const monitor = "https://alt.test/_api/v2.0/monitor/m1";
  const accepted = {
    method: "POST",
    url: /\/copy\?@microsoft\.graph\.conflictBehavior=fail$/,
    reply: () => new Response(null, { status: 202, headers: { Location: monitor } }),
  };
  const report = (body: Record<string, unknown>, headers: Record<string, string> = {}) =>
    jsonReply(200, body, "OK", headers);

  function copyWith(reports: (() => Response)[], extra: Partial<GraphClientOptions> = {}) {
    const paces: number[] = [];
    let read = 0;
    const run = client(
      [
        accepted,
        {
          url: monitor,
          reply: () => (reports[Math.min(read++, reports.length - 1)] ?? (() => report({})))(),
        },
      ],
      {
        delay: (ms) => {
          paces.push(ms);
          return Promise.resolve();
        },
        ...extra,
      },
    );
    return { ...run, paces, reads: () => read };
  }

  it("reads the monitor without the token at its own pace until the copy completed", async () => {
    const { graph, requests, paces } = copyWith([
      () => report({ status: "notStarted" }),
      () => report({ status: "inProgress", percentageComplete: 40 }, { "Retry-After": "3" }),
      () => report({ status: "inProgress" }),
      () => report({ status: "completed", resourceId: "n1" }),
    ]);
    await expect(graph.copyItem(D, "i1", "f2")).resolves.toBeUndefined();
    const reads = requests.filter((r) => r.url === monitor);
    expect(reads).toHaveLength(4);
    expect(reads.every((r) => r.headers.authorization === undefined)).toBe(true);
    // The first pause is short and grows; a Retry-After sets its own.
    expect(paces).toEqual([250, 3000, 1000]);
  });

  it.each([
    ["a name in use", "nameAlreadyExists", true],
    ["any other failure", "generalException", false],
  ])("throws %s reported in the monitor", async (_case, code, conflict) => {
    const { graph } = copyWith([
      () => report({ status: "inProgress" }),
      () => report({ status: "failed", error: { code, message: "Falhou lá" } }),
    ]);
    const error = await rejection(graph.copyItem(D, "i1", "f2"));
    expect(error).toBeInstanceOf(GraphApiError);
    expect(error).toMatchObject({ code, message: "Falhou lá" });
    expect(isNameConflict(error)).toBe(conflict);
  });

  it("takes a monitor that redirects to the new item as completed", async () => {
    const { graph } = copyWith([
      () =>
        new Response(null, { status: 303, headers: { Location: `${V1}/drives/${D}/items/n1` } }),
    ]);
    await expect(graph.copyItem(D, "i1", "f2")).resolves.toBeUndefined();
  });

  it("leaves a copy that does not finish running after its reads, and stops when told", async () => {
    const slow = copyWith([() => report({ status: "inProgress" })]);
    await expect(slow.graph.copyItem(D, "i1", "f2")).resolves.toBeUndefined();
    expect(slow.reads()).toBe(COPY_MONITOR_MAX_READS);

    const stop = new AbortController();
    const stopped = copyWith([() => report({ status: "inProgress" })], {
      delay: () => {
        stop.abort();
        return Promise.resolve();
      },
    });
    await expect(
      stopped.graph.copyItem(D, "i1", "f2", { signal: stop.signal }),
    ).resolves.toBeUndefined();
    expect(stopped.reads()).toBe(1);
  });
});

describe("content read by page script", () => {
  it("reads an item's bytes from its download address, without the token", async () => {
    const { graph, requests } = client([
      {
        url: `${V1}/drives/${D}/items/i1?$select=id`,
        reply: () =>
          jsonReply(200, { id: "i1", "@microsoft.graph.downloadUrl": "https://dl.test/i1" }),
      },
      { url: "https://dl.test/i1", reply: () => new Response("%PDF-1.4") },
    ]);
    await expect((await graph.getItemContentBlob(D, "i1")).text()).resolves.toBe("%PDF-1.4");
    expect(requests.map((r) => r.url)).not.toContain(`${V1}/drives/${D}/items/i1/content`);
    expect(requests.at(-1)?.headers.authorization).toBeUndefined();
  });
});

describe("restoreItemVersionAsNewDocument", () => {
  const versionRecord = `${V1}/drives/${D}/items/i1/versions/3.0`;
  const versionContent = `${versionRecord}/content`;
  const monitor = "https://alt.test/_api/v2.0/monitor/m1";
  const lookup = (name: string, parent = "p1") =>
    `${V1}/drives/${D}/items/${parent}:/${encodeURIComponent(name)}?$select=id`;

  it("uploads under the first free name, asking for the name and parent when not given", async () => {
    const taken = new Set(["Plano (versão 3.0).docx"]);
    const { graph, requests } = client([
      {
        url: `${V1}/drives/${D}/items/i1?$select=name,parentReference`,
        reply: () => jsonReply(200, { name: "Plano.docx", parentReference: { id: "p1" } }),
      },
      {
        url: /\/items\/p1:\/[^/]+\?\$select=id$/,
        reply: (r) => {
          const name = decodeURIComponent(/p1:\/([^?]+)/.exec(r.url)?.[1] ?? "");
          return taken.has(name)
            ? jsonReply(200, { id: "t" })
            : graphError(404, "itemNotFound", "no");
        },
      },
      {
        url: versionRecord,
        reply: () =>
          jsonReply(200, { id: "3.0", "@microsoft.graph.downloadUrl": "https://dl.test/v3" }),
      },
      {
        url: "https://dl.test/v3",
        reply: () => new Response("bytes", { headers: { "Content-Type": "application/x-doc" } }),
      },
      { method: "PUT", url: /:\/content\?/, reply: () => jsonReply(201, { id: "n" }) },
    ]);

    await expect(graph.restoreItemVersionAsNewDocument(D, "i1", { id: "3.0" })).resolves.toEqual({
      name: "Plano (versão 3.0) (2).docx",
      method: "upload",
    });
    const put = requests.find((r) => r.method === "PUT");
    expect(put?.url).toBe(
      `${V1}/drives/${D}/items/p1:/${encodeURIComponent("Plano (versão 3.0) (2).docx")}:/content?@microsoft.graph.conflictBehavior=fail`,
    );
    expect(put?.headers["content-type"]).toBe("application/x-doc");
    // The version's bytes come from its download address, which never sees the token.
    expect(requests.find((r) => r.url === "https://dl.test/v3")?.headers).toEqual({});
    expect(requests.some((r) => r.url === versionContent)).toBe(false);
  });

  it("copies the item instead when Graph refuses the current version's content", async () => {
    const { graph, requests } = client([
      { url: lookup("Ata (versão 3.0).docx"), reply: () => graphError(404, "itemNotFound", "no") },
      { url: versionRecord, reply: () => jsonReply(200, { id: "3.0" }) },
      {
        url: versionContent,
        reply: () =>
          graphError(400, "invalidRequest", "You cannot get the content of the current version."),
      },
      {
        method: "POST",
        url: `${V1}/drives/${D}/items/i1/copy?@microsoft.graph.conflictBehavior=fail`,
        reply: () => new Response(null, { status: 202, headers: { Location: monitor } }),
      },
      { url: monitor, reply: () => jsonReply(200, { status: "completed", resourceId: "n" }) },
    ]);

    await expect(
      graph.restoreItemVersionAsNewDocument(
        D,
        "i1",
        { id: "3.0" },
        { parentId: "p1", originalName: "Ata.docx" },
      ),
    ).resolves.toEqual({ name: "Ata (versão 3.0).docx", method: "copy" });
    const copy = requests.find((r) => r.method === "POST");
    expect(JSON.parse(bodyText(copy))).toEqual({
      parentReference: { id: "p1" },
      name: "Ata (versão 3.0).docx",
    });
    expect(requests.at(-1)?.url).toBe(monitor);
  });

  it("fails when the fallback copy fails in its monitor", async () => {
    const { graph } = client([
      { url: lookup("Ata (versão 3.0).docx"), reply: () => graphError(404, "itemNotFound", "no") },
      { url: versionRecord, reply: () => jsonReply(200, { id: "3.0" }) },
      {
        url: versionContent,
        reply: () => graphError(400, "invalidRequest", "You cannot get the current version."),
      },
      {
        method: "POST",
        url: /\/copy\?/,
        reply: () => new Response(null, { status: 202, headers: { Location: monitor } }),
      },
      {
        url: monitor,
        reply: () =>
          jsonReply(200, {
            status: "failed",
            error: { code: "nameAlreadyExists", message: "Name already exists" },
          }),
      },
    ]);
    await expect(
      graph.restoreItemVersionAsNewDocument(
        D,
        "i1",
        { id: "3.0" },
        { parentId: "p1", originalName: "Ata.docx" },
      ),
    ).rejects.toMatchObject({ code: "nameAlreadyExists" });
  });

  it("falls back to a time stamp when every numbered name is taken, and fails without a version", async () => {
    const { graph, requests } = client([
      { url: /\/root:\/[^/]+\?\$select=id$/, reply: () => jsonReply(200, { id: "taken" }) },
      { url: /versions\/v7$/, reply: () => jsonReply(200, { id: "v7" }) },
      { url: /versions\/v7\/content$/, reply: () => new Response("x") },
      { method: "PUT", url: /:\/content\?/, reply: () => jsonReply(201, {}) },
    ]);

    await expect(graph.restoreItemVersionAsNewDocument(D, "i1", null)).rejects.toThrow(
      "Versão inválida.",
    );
    await expect(
      graph.restoreItemVersionAsNewDocument(
        D,
        "i1",
        { id: "v7" },
        { parentId: "root", originalName: "a:b.txt" },
      ),
    ).resolves.toEqual({
      name: "a-b (versão v7) (2025-06-01T12-34-56-789Z).txt",
      method: "upload",
    });
    expect(requests.filter((r) => r.url.endsWith("?$select=id"))).toHaveLength(25);
  });
});

describe("searchPeopleEmails", () => {
  const person = (displayName: string, ...addresses: string[]) => ({
    displayName,
    scoredEmailAddresses: addresses.map((address) => ({ address })),
  });

  it("searches people with the quoted query and keeps each address once", async () => {
    const { graph, requests } = client([
      {
        url: /\/me\/people\?/,
        reply: () =>
          jsonReply(200, {
            value: [
              {
                ...person("Ana", " ana@c.com ", ""),
                emailAddresses: [{ address: "ANA@c.com" }],
                userPrincipalName: "ana@c.onmicrosoft.com",
              },
              person("Bia", "bia@c.com"),
            ],
          }),
      },
    ]);

    await expect(graph.searchPeopleEmails(" ana ", 40)).resolves.toEqual([
      { address: "ana@c.com", name: "Ana" },
      { address: "ana@c.onmicrosoft.com", name: "Ana" },
      { address: "bia@c.com", name: "Bia" },
    ]);
    expect(requests[0]?.url).toBe(`${V1}/me/people?$search=%22ana%22&$top=25`);
    expect(requests[0]?.headers.consistencylevel).toBe("eventual");
  });

  it.each([
    ["403", () => graphError(403, "ErrorAccessDenied", "Access is denied")],
    [
      "Authorization_RequestDenied",
      () => graphError(400, "Authorization_RequestDenied", "Insufficient"),
    ],
    ["a forbidden message", () => textReply(500, "Forbidden by policy")],
  ])("falls back to the user directory after %s", async (_case, denied) => {
    const { graph, requests } = client([
      { url: /\/me\/people\?/, reply: denied },
      {
        url: /\/users\?/,
        reply: () =>
          jsonReply(200, {
            value: [
              {
                displayName: "Dora",
                mail: "dora@c.com",
                userPrincipalName: "dora@c.onmicrosoft.com",
              },
              { displayName: "Edu", mail: null, userPrincipalName: "edu@c.onmicrosoft.com" },
            ],
          }),
      },
    ]);

    await expect(graph.searchPeopleEmails("d'o", 0)).resolves.toEqual([
      { address: "dora@c.com", name: "Dora" },
      { address: "edu@c.onmicrosoft.com", name: "Edu" },
    ]);
    const filter =
      "startswith(mail,'d''o') or startswith(userPrincipalName,'d''o') or startswith(displayName,'d''o')";
    expect(requests[1]?.url).toBe(
      `${V1}/users?$select=displayName,mail,userPrincipalName&$top=1&$filter=${encodeURIComponent(filter)}`,
    );
  });

  it("gives an empty list when the fallback fails, and passes other failures on", async () => {
    const { graph } = client([
      {
        url: /\/me\/people\?/,
        reply: (r) =>
          r.url.includes("outro") ? graphError(500, "x", "boom") : graphError(403, "d", "denied"),
      },
      { url: /\/users\?/, reply: () => graphError(403, "d", "denied too") },
    ]);
    await expect(graph.searchPeopleEmails("ana")).resolves.toEqual([]);
    await expect(graph.searchPeopleEmails("outro")).rejects.toMatchObject({ status: 500 });
    await expect(graph.searchPeopleEmails("  ")).resolves.toEqual([]);
  });
});

describe("the other operations", () => {
  it("getFolderByPath: the root without a request, other paths encoded segment by segment", async () => {
    const { graph, paths } = client([
      { url: /root:\//, reply: () => jsonReply(200, { id: "f9", name: "Q1 #2" }) },
    ]);
    await expect(graph.getFolderByPath(D, "/")).resolves.toEqual({ id: "root", name: "Início" });
    await expect(graph.getFolderByPath(D, "")).resolves.toEqual({ id: "root", name: "Início" });
    expect(paths()).toEqual([]);
    await expect(graph.getFolderByPath(D, "/Relatórios/Q1 #2")).resolves.toEqual({
      id: "f9",
      name: "Q1 #2",
    });
    expect(paths()).toEqual([
      `GET ${V1}/drives/${D}/root:/Relat%C3%B3rios/Q1%20%232?$select=id,name`,
    ]);
  });

  it("getDriveMetadata selects with the dollar sign", async () => {
    const { graph, paths } = client([
      {
        url: `${V1}/drives/${D}?$select=sharepointIds,name`,
        reply: () => jsonReply(200, { name: "Documentos", sharepointIds: { siteId: "site-guid" } }),
      },
    ]);
    await expect(graph.getDriveMetadata(D)).resolves.toEqual({
      siteId: "site-guid",
      name: "Documentos",
    });
    expect(paths()).toHaveLength(1);
  });

  it("getDownloadUrl asks for the full item when the brief one lacks the address", async () => {
    const key = "@microsoft.graph.downloadUrl";
    const { graph, paths } = client([
      { url: `${V1}/drives/${D}/items/i1?$select=id`, reply: () => jsonReply(200, { id: "i1" }) },
      { url: `${V1}/drives/${D}/items/i1`, reply: () => jsonReply(200, { [key]: "https://dl/x" }) },
      { url: /items\/i2/, reply: () => jsonReply(200, { id: "i2" }) },
    ]);
    await expect(graph.getDownloadUrl(D, "i1")).resolves.toBe("https://dl/x");
    expect(paths()).toHaveLength(2);
    await expect(graph.getDownloadUrl(D, "i2")).rejects.toThrow(
      "URL de download indisponível para este item.",
    );
  });

  it("uploadFiles sends one file after another and stops at the first failure", async () => {
    const { graph, requests } = client([
      {
        method: "PUT",
        url: /:\/content\?/,
        reply: (r) =>
          r.url.includes("b%20%232")
            ? graphError(507, "quotaLimitReached", "Quota cheia")
            : jsonReply(201, {}),
      },
    ]);
    const files = [
      new File(["a"], "a.txt", { type: "text/plain" }),
      new File(["b"], "b #2.bin"),
      new File(["c"], "c.txt"),
    ];

    const error = await rejection(
      graph.uploadFiles(D, "root", files, { conflictBehavior: "rename" }),
    );

    expect(error).toMatchObject({
      name: "GraphApiError",
      message: "Falha no upload de b #2.bin: Quota cheia",
      status: 507,
    });
    expect(requests.map((r) => [r.url, r.headers["content-type"]])).toEqual([
      [
        `${V1}/drives/${D}/root:/a.txt:/content?@microsoft.graph.conflictBehavior=rename`,
        "text/plain",
      ],
      [
        `${V1}/drives/${D}/root:/b%20%232.bin:/content?@microsoft.graph.conflictBehavior=rename`,
        "application/octet-stream",
      ],
    ]);
  });

  it("moves and copies with a path reference to the root and an id reference elsewhere", async () => {
    const { graph, requests } = client([
      { method: "PATCH", url: /./, reply: () => jsonReply(200, {}) },
      {
        method: "POST",
        url: `${V1}/drives/${D}/items/i1/copy?@microsoft.graph.conflictBehavior=fail`,
        reply: () => new Response(null, { status: 202 }),
      },
    ]);
    await graph.moveItem(D, "i1", "root");
    await graph.moveItem(D, "i1", "f2", { name: "Novo" });
    await graph.copyItem(D, "i1", "f2");
    expect(requests.map((r) => JSON.parse(bodyText(r)) as unknown)).toEqual([
      { parentReference: { path: `/drives/${D}/root` } },
      { parentReference: { id: "f2" }, name: "Novo" },
      { parentReference: { id: "f2" } },
    ]);
  });

  it.each([
    [{ type: "view", scope: "organization" }, V1, { type: "view", scope: "organization" }],
    [
      { type: "blocksDownload", scope: "organization" },
      BETA,
      { type: "blocksDownload", scope: "organization" },
    ],
    [
      { type: "view", scope: "users", recipients: ["a@c.com"] },
      BETA,
      { type: "view", scope: "users", recipients: [{ email: "a@c.com" }] },
    ],
    [
      { type: "edit", scope: "anonymous", sendNotification: false },
      BETA,
      { type: "edit", scope: "anonymous", sendNotification: false },
    ],
    [
      { type: "view", scope: "anonymous", expirationDateTime: "2025-07-01T00:00:00Z" },
      BETA,
      { type: "view", scope: "anonymous", expirationDateTime: "2025-07-01T00:00:00Z" },
    ],
  ])("createShareLink %o goes to %s", async (options, root, body) => {
    const { graph, requests } = client([
      {
        method: "POST",
        url: /createLink$/,
        reply: () => jsonReply(200, { link: { webUrl: "https://c.sharepoint.com/:w:/x" } }),
      },
    ]);
    await expect(graph.createShareLink(D, "i1", options)).resolves.toMatchObject({
      webUrl: "https://c.sharepoint.com/:w:/x",
    });
    expect(requests[0]?.url).toBe(`${root}/drives/${D}/items/i1/createLink`);
    expect(JSON.parse(bodyText(requests[0]))).toEqual(body);
  });

  it("invites with the defaults and takes the first entry that has a link", async () => {
    const { graph, requests } = client([
      {
        method: "POST",
        url: /invite$/,
        reply: () =>
          jsonReply(200, {
            value: [{ id: "p1" }, { link: { webUrl: "https://c.sharepoint.com/l" } }],
          }),
      },
    ]);
    await expect(
      graph.inviteToItem(D, "i1", { recipients: ["a@c.com"], roles: [] }),
    ).resolves.toMatchObject({
      webUrl: "https://c.sharepoint.com/l",
    });
    expect(JSON.parse(bodyText(requests[0]))).toEqual({
      recipients: [{ email: "a@c.com" }],
      requireSignIn: true,
      sendInvitation: true,
      roles: ["read"],
    });
  });

  it("builds share ids as unpadded base64url of the address", async () => {
    expect(shareIdOf("https://c.sharepoint.com/:w:/s/F/ç?e=1")).toBe(
      `u!${btoa(
        String.fromCharCode(...new TextEncoder().encode("https://c.sharepoint.com/:w:/s/F/ç?e=1")),
      )
        .replace(/=+$/, "")
        .replaceAll("/", "_")
        .replaceAll("+", "-")}`,
    );
    const { graph, paths } = client([
      { method: "POST", url: /grant$/, reply: () => jsonReply(200, { value: [] }) },
    ]);
    await graph.grantShareLinkAccess("https://c.sharepoint.com/x", {
      recipients: ["a@c.com"],
      roles: ["write"],
    });
    expect(paths()).toEqual([
      `POST ${V1}/shares/${shareIdOf("https://c.sharepoint.com/x")}/permission/grant`,
    ]);
  });

  it("restores recycle-bin items, falling back to the per-item call on 404 and 405", async () => {
    const { graph, paths, requests } = client([
      {
        method: "POST",
        url: `${BETA}/sites/s1/recycleBin/items/restore`,
        reply: () => graphError(405, "x", "no"),
      },
      {
        method: "POST",
        url: `${BETA}/sites/s1/recycleBin/items/e1/restore`,
        reply: () => new Response(null, { status: 204 }),
      },
    ]);
    await expect(graph.restoreRecycleBinItem("s1", "  ")).rejects.toThrow(
      "Item inválido para restauração.",
    );
    await graph.restoreRecycleBinItem("s1", "e1");
    expect(paths()).toEqual([
      `POST ${BETA}/sites/s1/recycleBin/items/restore`,
      `POST ${BETA}/sites/s1/recycleBin/items/e1/restore`,
    ]);
    expect(requests[1]?.body).toBeUndefined();

    await graph.restoreRecycleBinItems("s1", [" ", ""]);
    expect(requests).toHaveLength(2);
    await expect(graph.restoreRecycleBinItems("s1", [" a ", "", "b"])).rejects.toMatchObject({
      status: 405,
    });
    expect(requests[2]?.body).toBe('{"ids":["a","b"]}');
  });

  it("getUserPhoto gives an object address, or null on any failure", async () => {
    const log = vi.fn();
    const ok = client([{ url: `${V1}/me/photo/$value`, reply: () => new Response("img") }]);
    await expect(ok.graph.getUserPhoto()).resolves.toBe("blob:photo");
    const missing = client(
      [{ url: /photo/, reply: () => graphError(404, "ImageNotFound", "no") }],
      { log },
    );
    await expect(missing.graph.getUserPhoto()).resolves.toBeNull();
    const broken = createGraphClient({
      acquireToken: () => Promise.reject(new Error("offline")),
      v1Root: V1,
      betaRoot: BETA,
      fetch: () => Promise.reject(new Error("unused")),
      log,
    });
    await expect(broken.getUserPhoto()).resolves.toBeNull();
    expect(log).toHaveBeenCalledWith("Could not fetch user photo", expect.any(Error));
  });

  it.each([
    [
      "https://c.sharepoint.com/sites/Financeiro/",
      `sites/c.sharepoint.com:/sites/Financeiro`,
      "/sites/Financeiro",
    ],
    ["https://c.sharepoint.com/", "sites/c.sharepoint.com", "c.sharepoint.com"],
    ["https://c.sharepoint.com", "sites/c.sharepoint.com", "c.sharepoint.com"],
  ])("getSiteByUrl(%s) asks for %s", async (address, path, fallbackName) => {
    const { graph, paths } = client([
      { url: /\/sites\//, reply: () => jsonReply(200, { id: "s9" }) },
    ]);
    const site = await graph.getSiteByUrl(address);
    expect(paths()).toEqual([`GET ${V1}/${path}?$select=id,displayName,name,webUrl`]);
    expect(site.name).toBe(fallbackName);
    expect(site.webUrl).toBe(
      `https://c.sharepoint.com${fallbackName.startsWith("/") ? fallbackName : ""}`,
    );
  });

  it("getSiteByUrl refuses what is not an address; getSiteById falls back to the id", async () => {
    const { graph } = client([{ url: /\/sites\//, reply: () => jsonReply(200, { name: "fin" }) }]);
    await expect(graph.getSiteByUrl("financeiro")).rejects.toThrow(
      "URL do site inválida. Informe o endereço completo do SharePoint.",
    );
    await expect(graph.getSiteById("s1")).resolves.toEqual({ id: "s1", name: "fin" });
    const none = client([{ url: /\/sites\//, reply: () => jsonReply(200, {}) }]);
    await expect(none.graph.getSiteById("s1")).resolves.toEqual({ id: "s1", name: "s1" });
  });

  it("listItemPermissions reads one page and says when there were more", async () => {
    const { graph } = client([
      {
        url: /permissions$/,
        reply: () => jsonReply(200, { value: [{ id: "p" }], "@odata.nextLink": `${V1}/x` }),
      },
    ]);
    await expect(graph.listItemPermissions(D, "i1")).resolves.toEqual({
      value: [{ id: "p" }],
      truncated: true,
    });
  });
});

describe("formatDateTime", () => {
  it.each([
    "2024-03-05T14:05:00Z",
    "2024-01-01T00:00:00Z",
    "1999-12-31T23:59:59.999Z",
    "2025-10-19T03:30:00-03:00",
    "2030-06-15T12:00:00+05:30",
  ])("writes %s as toLocaleString('pt-BR') does", (value) => {
    expect(formatDateTime(value)).toBe(new Date(value).toLocaleString("pt-BR"));
  });

  it.each([undefined, "", "not a date", 42])("writes %s as a dash", (value) => {
    expect(formatDateTime(value)).toBe("—");
  });
});
