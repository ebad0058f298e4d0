// The rules of sharing: addresses typed by the user, the link type a choice
// leads to, the remembered recent addresses, the suggestions, and the
// diagnostic record of a people share (which never holds a link's address).
import { asArray, asRecord, isRecord, parseJson, text } from "./json";
import type { PersonEmail } from "./graph";

export const RECENT_EMAILS_KEY = "brivanta.share.recentEmails";
export const SHARE_DIAG_KEY = "brivanta.shareDiag";
export const RECENT_EMAILS_MAX = 50;
export const RECENT_MATCHES_MAX = 6;
export const SUGGESTIONS_MAX = 10;

export interface ShareRequest {
  emails: string[];
  shareWithOrganization: boolean;
  readOnly: boolean;
  blockDownload: boolean;
  anyone: boolean;
  expirationDateTime?: string;
}

export type LinkType = "blocksDownload" | "view" | "edit";

export function linkTypeOf(request: ShareRequest): LinkType {
  if (request.anyone) return request.readOnly ? "view" : "edit";
  if (request.blockDownload) return "blocksDownload";
  return request.readOnly ? "view" : "edit";
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function isValidEmail(value: string): boolean {
  return EMAIL.test(value.trim());
}

/** The pieces of typed text: split at white space, commas and semicolons. */
export function splitAddresses(typed: string): string[] {
  return typed
    .split(/[\s,;]+/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

/** The first of each address, ignoring case, in order. */
export function uniqueAddresses(addresses: readonly string[]): string[] {
  const seen = new Set<string>();
  const kept: string[] = [];
  for (const address of addresses) {
    const key = address.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(address);
  }
  return kept;
}

/** The stored list; anything unreadable reads as empty. */
export function readRecentEmails(raw: string | null): string[] {
  if (raw === null) return [];
  return asArray(parseJson(raw))
    .map((value) => (typeof value === "string" ? value.trim() : ""))
    .filter((value) => value !== "");
}

/** The stored addresses, then this share's, de-duplicated; only the first 50 are kept. */
export function updatedRecentEmails(stored: readonly string[], added: readonly string[]): string[] {
  const all = [...stored, ...added].map((address) => address.trim()).filter((a) => a !== "");
  return uniqueAddresses(all).slice(0, RECENT_EMAILS_MAX);
}

export interface Suggestion {
  address: string;
  name?: string;
  source: "recent" | "graph";
}

/** Recent addresses holding the typed text (at least 2 characters), ignoring case. */
export function recentMatches(recent: readonly string[], typed: string): string[] {
  const query = typed.trim().toLowerCase();
  if (query.length < 2) return [];
  return recent
    .map((address) => address.trim())
    .filter((address) => address !== "" && address.toLowerCase().includes(query))
    .slice(0, RECENT_MATCHES_MAX);
}

/** Recent matches first, then directory results not yet listed; at most 10. */
export function mergeSuggestions(
  recent: readonly string[],
  directory: readonly PersonEmail[],
): Suggestion[] {
  const list: Suggestion[] = recent.map((address) => ({ address, source: "recent" }));
  const listed = new Set(list.map((s) => s.address.toLowerCase()));
  for (const person of directory) {
    const key = person.address.toLowerCase();
    if (listed.has(key)) continue;
    listed.add(key);
    list.push(
      person.name === undefined
        ? { address: person.address, source: "graph" }
        : { address: person.address, name: person.name, source: "graph" },
    );
  }
  return list.slice(0, SUGGESTIONS_MAX);
}

/** Whether the directory is asked about this text: 2 characters or more and no blank. */
export function searchableText(typed: string): string | undefined {
  const trimmed = typed.trim();
  return trimmed.length >= 2 && !/\s/.test(trimmed) ? trimmed : undefined;
}

/** The item's name for the invitation's message, with the HTML special characters escaped. */
export function escapeHtmlText(value: string): string {
  return value
    .replaceAll("&", "&amp;")
    .replaceAll("<", "&lt;")
    .replaceAll(">", "&gt;")
    .replaceAll('"', "&quot;")
    .replaceAll("'", "&#039;");
}

/** The chosen day at 23:59:59 local time, as ISO 8601 UTC; none for an empty or bad date. */
export function endOfDayIso(date: string): string | undefined {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (m === null) return undefined;
  const day = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 23, 59, 59);
  return Number.isNaN(day.getTime()) ? undefined : day.toISOString();
}

// ---- identities and permissions ----

export interface Identity {
  email?: string;
  login?: string;
  nome?: string;
  userId?: string;
  isGroup: boolean;
}

export function identityOf(value: unknown): Identity | undefined {
  const record = asRecord(value);
  const user = isRecord(record.user) ? record.user : undefined;
  const siteUser = isRecord(record.siteUser) ? record.siteUser : undefined;
  const group = isRecord(record.group)
    ? record.group
    : isRecord(record.siteGroup)
      ? record.siteGroup
      : undefined;
  if (user === undefined && siteUser === undefined && group === undefined) return undefined;
  const identity: Identity = { isGroup: group !== undefined };
  const email = text(user?.email) ?? text(siteUser?.email);
  if (email !== undefined) identity.email = email;
  const login = text(siteUser?.loginName);
  if (login !== undefined) identity.login = login;
  const nome = text(user?.displayName) ?? text(siteUser?.displayName) ?? text(group?.displayName);
  if (nome !== undefined) identity.nome = nome;
  const userId = text(user?.id);
  if (userId !== undefined) identity.userId = userId;
  return identity;
}

export function identityKind(identity: Identity): string {
  const login = (identity.login ?? "").toLowerCase();
  if (identity.isGroup && identity.userId === undefined && identity.login === undefined) {
    return "grupo";
  }
  if (login.includes("#ext#")) return "convidado (guest)";
  if (login.includes("urn:spo:guest") || login.includes("urn%3aspo%3aguest")) {
    return "externo sem conta";
  }
  if (identity.userId !== undefined || login.includes("|membership|")) return "conta do diretorio";
  return "desconhecido";
}

/** Whether an identity is this recipient: its address, or its guest login. */
export function identityMatches(identity: Identity, recipient: string): boolean {
  const wanted = recipient.trim().toLowerCase();
  if (wanted === "") return false;
  if (identity.email?.toLowerCase() === wanted) return true;
  const login = identity.login?.toLowerCase();
  if (login === undefined) return false;
  return login.includes(wanted) || login.includes(`${wanted.replace("@", "_")}#ext#`);
}

/** The identities a link permission lists. */
export function linkIdentities(permission: unknown): Identity[] {
  const record = asRecord(permission);
  const list =
    record.grantedToIdentitiesV2 !== undefined
      ? record.grantedToIdentitiesV2
      : record.grantedToIdentities;
  return asArray(list)
    .map(identityOf)
    .filter((identity): identity is Identity => identity !== undefined);
}

/** The recipients the created link does not list yet. */
export function recipientsMissingFrom(
  permission: unknown,
  recipients: readonly string[],
): string[] {
  const identities = linkIdentities(permission);
  return recipients.filter(
    (recipient) => !identities.some((identity) => identityMatches(identity, recipient)),
  );
}

// ---- the diagnostic record ----

/** A link's address as the record keeps it: its host and a placeholder, never the token in it. */
export function redactAddress(address: string): string {
  try {
    const url = new URL(address);
    return `${url.protocol}//${url.host}/[link]`;
  } catch {
    return "[link]";
  }
}

/** Every web address inside a text, reduced the same way. */
export function redactAddresses(value: string): string {
  return value.replace(/https?:\/\/[^\s"'<>]+/gi, (address) => redactAddress(address));
}

export interface ErrorSummary {
  status?: number;
  code?: string;
  message: string;
}

export function errorSummary(error: unknown): ErrorSummary {
  const record = asRecord(error);
  const message =
    error instanceof Error ? error.message : typeof error === "string" ? error : String(error);
  const summary: ErrorSummary = { message: redactAddresses(message).slice(0, 400) };
  if (typeof record.status === "number") summary.status = record.status;
  if (typeof record.code === "string") summary.code = record.code;
  return summary;
}

function identityOut(identity: Identity | undefined): Record<string, string> | undefined {
  if (identity === undefined) return undefined;
  const out: Record<string, string> = {};
  if (identity.email !== undefined) out.email = identity.email;
  if (identity.login !== undefined) out.login = identity.login;
  if (identity.nome !== undefined) out.nome = identity.nome;
  return out;
}

export function isInherited(permission: unknown): boolean {
  const from = asRecord(asRecord(permission).inheritedFrom);
  return [from.id, from.path, from.driveId].some((v) => typeof v === "string" && v !== "");
}

export function permissionSummary(permission: unknown): Record<string, unknown> {
  const p = asRecord(permission);
  const out: Record<string, unknown> = {
    id: text(p.id),
    papeis: asArray(p.roles),
    herdada: isInherited(p),
  };
  if (isRecord(p.link)) {
    const url = text(p.link.webUrl);
    out.link = {
      escopo: text(p.link.scope),
      tipo: text(p.link.type),
      bloqueiaDownload: p.link.preventsDownload,
      url: url === undefined ? undefined : redactAddress(url),
    };
    out.pessoasNoLink = linkIdentities(p).map(identityOut);
  }
  out.concedidaA = identityOut(identityOf(p.grantedToV2 ?? p.grantedTo));
  if (isRecord(p.invitation)) {
    out.convite = { email: text(p.invitation.email), exigeLogin: p.invitation.signInRequired };
  }
  out.expira = text(p.expirationDateTime);
  out.temSenha = p.hasPassword;
  return out;
}

export interface PermissionsRead {
  value: readonly unknown[];
  truncated: boolean;
}

export type PermissionsOverview =
  | {
      total: number;
      herdadas: number;
      incompleta: boolean;
      proprias: Record<string, unknown>[];
    }
  | { erro: ErrorSummary };

export const PERMISSIONS_NOT_READ: PermissionsOverview = {
  erro: { message: "leitura nao executada" },
};

export function permissionsOverview(read: PermissionsRead): PermissionsOverview {
  const own = read.value.filter((p) => !isInherited(p));
  return {
    total: read.value.length,
    herdadas: read.value.length - own.length,
    incompleta: read.truncated,
    proprias: own.slice(0, 40).map(permissionSummary),
  };
}

/** The extension of a name ending in a dot and 1 to 8 letters or digits, lower-cased. */
export function diagExtension(name: string): string | undefined {
  const m = /\.([A-Za-z0-9]{1,8})$/.exec(name);
  return m?.[1]?.toLowerCase();
}

/** The record as compact JSON without the fields whose value is absent. */
export function diagLine(record: object): string {
  return `[share-diag] ${JSON.stringify(record)}`;
}
