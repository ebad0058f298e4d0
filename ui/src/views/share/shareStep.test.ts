// The share step against the fake tenant: each path, its fallbacks, the
// recent list and the diagnostic record.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { createGraphClient, type LibraryEntry } from "../../lib/graph";
import type { NotificationType } from "../../lib/notifications";
import { RECENT_EMAILS_KEY, SHARE_DIAG_KEY, type ShareRequest } from "../../lib/sharing";
import { memoryStore } from "../../lib/storage";
import { setUpFakeTenant } from "../../test/fakeTenant";
import { copySelectionLinks, copyEntryLink } from "./copyLinks";
import { shareItem, type ShareDeps } from "./shareStep";

const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";
const library = { id: DRIVE, name: "Documentos" };

const fake = setUpFakeTenant();
let notes: string[];
let copied: string[];
let logLines: string[];
let storage: ReturnType<typeof memoryStore>;
let deps: ShareDeps;

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  notes = [];
  copied = [];
  logLines = [];
  storage = memoryStore();
  const graph = createGraphClient({
    acquireToken: () => Promise.resolve(fake.accessToken),
    v1Root: fake.graphRoot,
    betaRoot: fake.graphRoot.replace(/\/v1\.0$/, "/beta"),
    fetch: (input, init) => globalThis.fetch(input, init),
  });
  deps = {
    graph,
    notify: (title: string, text: string, type: NotificationType) => {
      notes.push(`${title} / ${text} (${type})`);
    },
    copy: (text) => {
      copied.push(text);
      return Promise.resolve();
    },
    storage,
    writeLog: (line) => {
      logLines.push(line);
      return Promise.resolve("/tmp/brivanta.log");
    },
  };
});

async function entry(path: string): Promise<LibraryEntry> {
  const { item } = await fake.item({ drive: DRIVE, path });
  return {
    id: item.id,
    name: item.name,
    kind: "document",
    size: "—",
    modified: "—",
    driveId: DRIVE,
    webUrl: `https://contoso.sharepoint.com/sites/Financeiro/Shared%20Documents${path}`,
    isFavorite: false,
  };
}

const people = (emails: string[], fields: Partial<ShareRequest> = {}): ShareRequest => ({
  emails,
  shareWithOrganization: false,
  readOnly: true,
  blockDownload: false,
  anyone: false,
  ...fields,
});

async function posted(): Promise<string[]> {
  const log = await fake.requestLog();
  return log
    .filter((e) => e.method === "POST")
    .map((e) => e.path.replace(/items\/[^/]+/, "items/X"));
}

describe("sharing one item", () => {
  it("an anonymous link is copied and keeps the dialog open; refused, it tells the user and copies nothing", async () => {
    const item = await entry("/Plano.docx");
    const request = people([], { anyone: true, expirationDateTime: "2030-01-15T02:59:59.000Z" });
    expect(await shareItem(deps, item, library, request)).toBe(false);
    expect(copied[0]).toMatch(/^https:\/\/contoso\.sharepoint\.com\/:w:\//);
    expect(notes).toEqual([
      'Link "Qualquer Pessoa" copiado / Qualquer pessoa com o link pode abrir. O link foi copiado para a área de transferência. (success)',
    ]);
    expect(await posted()).toEqual([`/beta/drives/${DRIVE}/items/X/createLink`]);
    await fake.setSettings({ anonymousLinks: false });
    expect(await shareItem(deps, item, library, people([], { anyone: true }))).toBe(false);
    expect(copied).toHaveLength(1);
    expect(notes.at(-1)).toContain("Não foi possível gerar o link público");
    expect(storage.values.has(RECENT_EMAILS_KEY)).toBe(false);
  });

  it("an organisation link is copied; the typed addresses only join the recent list", async () => {
    const item = await entry("/notas.txt");
    const done = await shareItem(
      deps,
      item,
      library,
      people(["x@fora.com"], { shareWithOrganization: true, blockDownload: true }),
    );
    expect(done).toBe(true);
    expect(notes).toEqual([
      "Link da organização copiado / O link foi gerado e copiado para a área de transferência. (success)",
    ]);
    expect(await posted()).toEqual([`/beta/drives/${DRIVE}/items/X/createLink`]);
    expect(JSON.parse(storage.getItem(RECENT_EMAILS_KEY) ?? "[]")).toEqual(["x@fora.com"]);
  });

  it("people get a link for them, then an explicit grant for those the link does not list", async () => {
    const item = await entry("/notas.txt");
    // As SharePoint sometimes does, the reply lists only the first recipient.
    const real = deps.graph;
    deps.graph = {
      ...real,
      createShareLink: async (...args) => {
        const created = await real.createShareLink(...args);
        const raw = created.raw as { grantedToIdentitiesV2: unknown[] };
        return {
          ...created,
          raw: { ...raw, grantedToIdentitiesV2: raw.grantedToIdentitiesV2.slice(0, 1) },
        };
      },
    };
    const done = await shareItem(
      deps,
      item,
      library,
      people(["bruno.lima@contoso.com", "fora@exemplo.org"], { readOnly: false }),
    );
    expect(done).toBe(true);
    expect(notes).toEqual([
      "Compartilhado / Convite enviado por e-mail (pode editar) e link copiado. (success)",
    ]);
    expect(copied[0]).toMatch(/^https:\/\/contoso\.sharepoint\.com\//);
    const log = await fake.requestLog();
    const grant = log.find((e) => e.path.endsWith("/permission/grant"));
    expect(JSON.parse(grant?.bodyText ?? "{}")).toEqual({
      recipients: [{ email: "fora@exemplo.org" }],
      roles: ["write"],
    });
    expect(grant?.status).toBe(200);
  });

  it("a failed grant still shares", async () => {
    await fake.setFault({ method: "POST", path: "*/permission/grant", status: 500 });
    const real = deps.graph;
    deps.graph = {
      ...real,
      createShareLink: async (...args) => {
        const created = await real.createShareLink(...args);
        return { ...created, raw: { ...(created.raw as object), grantedToIdentitiesV2: [] } };
      },
    };
    expect(await shareItem(deps, await entry("/notas.txt"), library, people(["a@b.com"]))).toBe(
      true,
    );
    expect(notes).toEqual([
      "Compartilhado / Convite enviado por e-mail (somente leitura) e link copiado. (success)",
    ]);
  });

  it("when the link cannot be made, people are invited instead, with the name escaped in the message", async () => {
    await fake.setFault({ method: "POST", path: "*/createLink", status: 403 });
    const item = { ...(await entry("/notas.txt")), name: `A&B <"x">.txt` };
    expect(await shareItem(deps, item, library, people(["carla.mendes@contoso.com"]))).toBe(true);
    const log = await fake.requestLog();
    const invite = log.find((e) => e.path.endsWith("/invite"));
    expect(JSON.parse(invite?.bodyText ?? "{}")).toMatchObject({
      roles: ["read"],
      requireSignIn: true,
      sendInvitation: true,
      message: "Compartilhado via Brivanta: A&amp;B &lt;&quot;x&quot;&gt;.txt",
    });
    // The invitation gives no link; the item's own address is copied.
    expect(copied).toEqual([item.webUrl]);
    expect(notes).toEqual([
      "Compartilhado / Convite enviado por e-mail (somente leitura) e link copiado. (success)",
    ]);
  });

  it("a link that blocks download does not fall back to an invitation", async () => {
    await fake.setFault({
      method: "POST",
      path: "*/createLink",
      status: 403,
      body: { error: { code: "accessDenied", message: "Negado pela política" } },
    });
    const item = await entry("/notas.txt");
    expect(await shareItem(deps, item, library, people(["a@b.com"], { blockDownload: true }))).toBe(
      false,
    );
    expect(notes).toEqual(["Erro ao compartilhar / Negado pela política (error)"]);
    expect((await posted()).some((p) => p.endsWith("/invite"))).toBe(false);
    expect(copied).toEqual([]);
  });

  it("keeps earlier recent addresses in place and stops at 50", async () => {
    const full = Array.from({ length: 49 }, (_, n) => `p${String(n)}@x.com`);
    storage.setItem(RECENT_EMAILS_KEY, JSON.stringify(full));
    const item = await entry("/notas.txt");
    await shareItem(deps, item, library, people(["P0@x.com", "novo@x.com", "outro@x.com"]));
    const stored = JSON.parse(storage.getItem(RECENT_EMAILS_KEY) ?? "[]") as string[];
    expect(stored).toHaveLength(50);
    expect(stored.at(-1)).toBe("novo@x.com");
    expect(stored[0]).toBe("p0@x.com");
  });
});

describe("the share diagnostics", () => {
  it("record what the service answered, with link addresses reduced to their host", async () => {
    storage.setItem(SHARE_DIAG_KEY, "1");
    const item = await entry("/Plano.docx");
    await shareItem(deps, item, library, people(["bruno.lima@contoso.com", "fora@exemplo.org"]));
    expect(logLines).toHaveLength(1);
    const line = logLines[0] ?? "";
    expect(line.startsWith("[share-diag] ")).toBe(true);
    const record = JSON.parse(line.slice("[share-diag] ".length)) as Record<string, unknown>;
    expect(record).toMatchObject({
      v: 1,
      item: { tipo: "document", extensao: "docx" },
      pedido: { tipoLink: "view", destinatarios: ["bruno.lima@contoso.com", "fora@exemplo.org"] },
      caminho: "createLink",
      createLink: { ok: true, linkReaproveitado: false },
      permissoesAntes: { total: 1, herdadas: 1 },
      permissoesDepois: { total: 2, herdadas: 1 },
    });
    expect(line).toContain("https://contoso.sharepoint.com/[link]");
    for (const address of copied) expect(line).not.toContain(address);
    expect(notes.at(-1)).toBe("Diagnóstico gravado / share-diag em /tmp/brivanta.log (info)");
  });

  it("say when the line could not be written", async () => {
    storage.setItem(SHARE_DIAG_KEY, "1");
    deps.writeLog = () => Promise.reject(new Error("no host"));
    await shareItem(deps, await entry("/notas.txt"), library, people(["a@b.com"]));
    expect(notes.at(-1)).toBe(
      "Diagnóstico gravado / share-diag: falha ao gravar no log, veja o console. (info)",
    );
  });
});

describe("copying links", () => {
  it("copies one entry's address or says it has none", async () => {
    const item = await entry("/notas.txt");
    await copyEntryLink(deps, item);
    await copyEntryLink(deps, { ...item, webUrl: undefined });
    expect(copied).toEqual([item.webUrl]);
    expect(notes).toEqual([
      'Link copiado / O link de "notas.txt" foi copiado. (success)',
      "Sem link disponível / Este item não tem link do SharePoint disponível. (info)",
    ]);
  });

  it("copies the selection's addresses one a line, in selection order", async () => {
    const a = await entry("/notas.txt");
    const b = await entry("/Plano.docx");
    await copySelectionLinks(deps, [b, { ...a, webUrl: undefined }, a]);
    await copySelectionLinks(deps, [{ ...a, webUrl: undefined }]);
    expect(copied).toEqual([`${b.webUrl ?? ""}\n${a.webUrl ?? ""}`]);
    expect(notes).toEqual([
      "Link copiado / 2 link(s) copiado(s) para a área de transferência. (success)",
      "Sem link disponível / Nenhum item selecionado tem link para o SharePoint. (info)",
    ]);
  });
});
