// The share step: turns what the share dialog collected into Graph requests,
// copies the resulting link and tells the user how it went. People shares may
// write a diagnostic record into the program's log.
import type { DriveSummary, GraphClient, LibraryEntry } from "../../lib/graph";
import type { NotificationType } from "../../lib/notifications";
import {
  diagExtension,
  diagLine,
  errorSummary,
  escapeHtmlText,
  identityKind,
  identityMatches,
  identityOf,
  isInherited,
  linkIdentities,
  linkTypeOf,
  permissionSummary,
  permissionsOverview,
  PERMISSIONS_NOT_READ,
  readRecentEmails,
  recipientsMissingFrom,
  RECENT_EMAILS_KEY,
  SHARE_DIAG_KEY,
  updatedRecentEmails,
  type LinkType,
  type PermissionsOverview,
  type PermissionsRead,
  type ShareRequest,
} from "../../lib/sharing";
import { readKey, writeKey, type KeyValueStore } from "../../lib/storage";
import { asArray, asRecord, text } from "../../lib/json";

export interface ShareDeps {
  graph: Pick<
    GraphClient,
    "createShareLink" | "grantShareLinkAccess" | "inviteToItem" | "listItemPermissions"
  >;
  notify: (title: string, text: string, type: NotificationType) => void;
  copy: (text: string) => Promise<void>;
  storage: KeyValueStore;
  /** Writes one log line through the host; the log's path, or undefined when not written. */
  writeLog: (line: string) => Promise<string | undefined>;
}

const SHARED_TEXT: Readonly<Record<LinkType, string>> = {
  blocksDownload: "Convite enviado por e-mail (download bloqueado) e link copiado.",
  view: "Convite enviado por e-mail (somente leitura) e link copiado.",
  edit: "Convite enviado por e-mail (pode editar) e link copiado.",
};

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : "";
}

async function shareAnonymously(
  deps: ShareDeps,
  drive: string,
  item: LibraryEntry,
  request: ShareRequest,
): Promise<void> {
  try {
    const options: { type: string; scope: string; expirationDateTime?: string } = {
      type: linkTypeOf(request),
      scope: "anonymous",
    };
    if (request.expirationDateTime !== undefined) {
      options.expirationDateTime = request.expirationDateTime;
    }
    const { webUrl } = await deps.graph.createShareLink(drive, item.id, options);
    if (webUrl === undefined) throw new Error("Link vazio.");
    await deps.copy(webUrl);
    deps.notify(
      'Link "Qualquer Pessoa" copiado',
      "Qualquer pessoa com o link pode abrir. O link foi copiado para a área de transferência.",
      "success",
    );
  } catch (error) {
    console.error("[Share] anonymous link failed", error);
    deps.notify(
      "Não foi possível gerar o link público",
      "Verifique se a permissão de compartilhamento externo está liberada no seu SharePoint (fale com o TI).",
      "error",
    );
  }
}

interface DiagRecord {
  v: 1;
  quando: string;
  item: { tipo: string; extensao?: string };
  pedido: { tipoLink: LinkType; destinatarios: string[] };
  caminho: string;
  createLink?: Record<string, unknown>;
  concessaoExplicita: Record<string, unknown>;
  invite?: Record<string, unknown>;
  erroFinal?: unknown;
  destinatarios?: Record<string, unknown>[];
  permissoesAntes: PermissionsOverview;
  permissoesDepois: PermissionsOverview;
}

async function readPermissions(
  deps: ShareDeps,
  drive: string,
  item: LibraryEntry,
): Promise<{ overview: PermissionsOverview; read?: PermissionsRead }> {
  try {
    const read = await deps.graph.listItemPermissions(drive, item.id);
    return { overview: permissionsOverview(read), read };
  } catch (error) {
    return { overview: { erro: errorSummary(error) } };
  }
}

/** Per recipient, which identity matched it where, for the record. */
function recipientFindings(
  recipients: readonly string[],
  createdRaw: unknown,
  after: PermissionsRead | undefined,
): Record<string, unknown>[] {
  const onCreated = createdRaw === undefined ? undefined : linkIdentities(createdRaw);
  const afterList = after?.value ?? [];
  const userLinks = afterList.filter((p) => text(asRecord(asRecord(p).link).scope) === "users");
  const direct = afterList.filter((p) => asRecord(p).link === undefined && !isInherited(p));
  return recipients.map((email) => {
    const inCreated = onCreated?.find((identity) => identityMatches(identity, email));
    const linkHolder = userLinks.find((p) =>
      linkIdentities(p).some((identity) => identityMatches(identity, email)),
    );
    const inLink =
      linkHolder === undefined
        ? undefined
        : linkIdentities(linkHolder).find((i) => identityMatches(i, email));
    const directHolder = direct.find((p) => {
      const identity = identityOf(asRecord(p).grantedToV2 ?? asRecord(p).grantedTo);
      return identity !== undefined && identityMatches(identity, email);
    });
    const directIdentity =
      directHolder === undefined
        ? undefined
        : identityOf(asRecord(directHolder).grantedToV2 ?? asRecord(directHolder).grantedTo);
    const found = inCreated ?? inLink ?? directIdentity;
    return {
      email,
      tipo: found === undefined ? null : identityKind(found),
      naRespostaDoCreateLink: onCreated === undefined ? null : inCreated !== undefined,
      noLinkDepois: after === undefined ? null : linkHolder !== undefined,
      linkId: linkHolder === undefined ? undefined : text(asRecord(linkHolder).id),
      acessoDiretoDepois: after === undefined ? null : directHolder !== undefined,
    };
  });
}

/**
 * Shares one item as the request says; true when the share succeeded (the dialog then closes).
 * An anonymous link keeps the dialog open either way.
 */
export async function shareItem(
  deps: ShareDeps,
  item: LibraryEntry,
  library: DriveSummary,
  request: ShareRequest,
): Promise<boolean> {
  const drive = item.driveId !== "" ? item.driveId : library.id;
  if (request.anyone) {
    await shareAnonymously(deps, drive, item, request);
    return false;
  }
  const recipients = request.emails.map((e) => e.trim()).filter((e) => e !== "");
  if (recipients.length === 0 && !request.shareWithOrganization) return false;
  const linkType = linkTypeOf(request);
  const people = !request.shareWithOrganization;
  const diagnosing = people && readKey(deps.storage, SHARE_DIAG_KEY) === "1";

  let record: DiagRecord | undefined;
  let before: PermissionsRead | undefined;
  let createdRaw: unknown;
  if (diagnosing) {
    const extension = diagExtension(item.name);
    record = {
      v: 1,
      quando: new Date().toISOString(),
      item:
        extension === undefined ? { tipo: item.kind } : { tipo: item.kind, extensao: extension },
      pedido: { tipoLink: linkType, destinatarios: recipients },
      caminho: "createLink",
      concessaoExplicita: { tentada: false, destinatarios: [] },
      permissoesAntes: PERMISSIONS_NOT_READ,
      permissoesDepois: PERMISSIONS_NOT_READ,
    };
    const read = await readPermissions(deps, drive, item);
    record.permissoesAntes = read.overview;
    before = read.read;
  }

  let succeeded = false;
  try {
    if (!people) {
      const created = await deps.graph.createShareLink(drive, item.id, {
        type: linkType,
        scope: "organization",
      });
      const link = created.webUrl ?? item.webUrl;
      if (link === undefined) {
        throw new Error("Não foi possível gerar um link de compartilhamento para este item.");
      }
      await deps.copy(link);
      deps.notify(
        "Link da organização copiado",
        "O link foi gerado e copiado para a área de transferência.",
        "success",
      );
    } else {
      let link: string | undefined;
      try {
        const created = await deps.graph.createShareLink(drive, item.id, {
          type: linkType,
          scope: "users",
          recipients,
          sendNotification: true,
        });
        createdRaw = created.raw;
        link = created.webUrl ?? item.webUrl;
        if (record !== undefined) {
          const permissionId = text(asRecord(created.raw).id);
          record.createLink = {
            ok: true,
            permissao: permissionSummary(created.raw),
            linkReaproveitado:
              permissionId === undefined || before === undefined
                ? null
                : before.value.some((p) => text(asRecord(p).id) === permissionId),
          };
        }
        const missing = recipientsMissingFrom(created.raw, recipients);
        if (created.webUrl !== undefined && missing.length > 0) {
          if (record !== undefined)
            record.concessaoExplicita = { tentada: true, destinatarios: missing };
          try {
            const granted = await deps.graph.grantShareLinkAccess(created.webUrl, {
              recipients: missing,
              roles: linkType === "edit" ? ["write"] : ["read"],
            });
            if (record !== undefined) {
              record.concessaoExplicita = {
                tentada: true,
                destinatarios: missing,
                ok: true,
                permissoes: asArray(asRecord(granted.raw).value).map(permissionSummary),
              };
            }
          } catch (error) {
            console.warn("[Share] concessao explicita no link falhou", error);
            if (record !== undefined) {
              record.concessaoExplicita = {
                tentada: true,
                destinatarios: missing,
                ok: false,
                erro: errorSummary(error),
              };
            }
          }
        }
      } catch (error) {
        if (record !== undefined) record.createLink = { ok: false, erro: errorSummary(error) };
        if (linkType === "blocksDownload") throw error;
        const invited = await deps.graph.inviteToItem(drive, item.id, {
          recipients,
          roles: linkType === "edit" ? ["write"] : ["read"],
          requireSignIn: true,
          sendInvitation: true,
          message: `Compartilhado via Brivanta: ${escapeHtmlText(item.name)}`,
        });
        link = invited.webUrl ?? item.webUrl;
        if (record !== undefined) {
          record.caminho = "invite (fallback)";
          record.invite = {
            ok: true,
            permissoes: asArray(asRecord(invited.raw).value).map(permissionSummary),
          };
        }
      }
      if (link !== undefined) await deps.copy(link);
      deps.notify("Compartilhado", SHARED_TEXT[linkType], "success");
    }
    succeeded = true;
    const stored = readRecentEmails(readKey(deps.storage, RECENT_EMAILS_KEY));
    writeKey(
      deps.storage,
      RECENT_EMAILS_KEY,
      JSON.stringify(updatedRecentEmails(stored, recipients)),
    );
  } catch (error) {
    console.error("[Share] failed", error);
    if (record !== undefined) record.erroFinal = errorSummary(error);
    deps.notify(
      "Erro ao compartilhar",
      messageOf(error) || "Não foi possível compartilhar este item.",
      "error",
    );
  }

  if (record !== undefined) {
    const after = await readPermissions(deps, drive, item);
    record.permissoesDepois = after.overview;
    record.destinatarios = recipientFindings(recipients, createdRaw, after.read);
    await writeRecord(deps, record);
  }
  return succeeded;
}

async function writeRecord(deps: ShareDeps, record: DiagRecord): Promise<void> {
  if (readKey(deps.storage, SHARE_DIAG_KEY) !== "1") return;
  console.info("[share-diag]", record);
  let path: string | undefined;
  try {
    path = await deps.writeLog(diagLine(record));
  } catch (error) {
    console.error("[share-diag] falha ao gravar o diagnostico", error);
  }
  deps.notify(
    "Diagnóstico gravado",
    path === undefined
      ? "share-diag: falha ao gravar no log, veja o console."
      : `share-diag em ${path}`,
    "info",
  );
}
