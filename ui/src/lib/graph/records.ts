// The web interface's own records, made from Graph replies.
import { asArray, asRecord, finiteNumber, isRecord, safeDecode, text } from "../json";
import { httpLink } from "../links";

export type EntryKind = "folder" | "image" | "document" | "file";

export interface LibraryEntry {
  id: string;
  name: string;
  kind: EntryKind;
  /** Size for display ("512 B", "1.5 MB", "—"). */
  size: string;
  sizeBytes?: number;
  /** Last change shown as a local date and time, "—" when unknown. */
  modified: string;
  modifiedDateTime?: string;
  driveId: string;
  webUrl?: string;
  parentId?: string;
  /** Path below the library root, "/"-separated, decoded. */
  parentPathRaw?: string;
  /** `parentPathRaw` for display: "A / B". */
  parentPath?: string;
  /** Search results only: the item lies directly in the library root. */
  parentIsRoot?: boolean;
  mimeType?: string;
  isFavorite: boolean;
  thumbnails?: unknown;
}

export interface DriveSummary {
  id: string;
  name: string;
  webUrl?: string;
  driveType?: string;
}

export interface VersionEntry {
  id: string;
  modified: string;
  modifiedDateTime?: string;
  size: string;
  sizeBytes?: number;
  modifiedBy?: string;
}

export interface RecycleBinEntry {
  id: string;
  name: string;
  size: string;
  sizeBytes?: number;
  deleted: string;
  deletedDateTime?: string;
  deletedFromLocation?: string;
  isFolder?: true;
}

export interface SiteInfo {
  id: string;
  name: string;
  webUrl?: string;
}

export interface DriveMetadata {
  siteId?: string;
  name?: string;
}

export interface SharedItemRef {
  itemId?: string;
  name?: string;
  driveId?: string;
  parentPath?: string;
}

export interface PersonEmail {
  address: string;
  name?: string;
}

export const ITEM_FIELDS =
  "id,name,folder,file,image,lastModifiedDateTime,size,webUrl,parentReference,followed";

const SIZE_UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

export function formatSize(size: unknown): string {
  if (typeof size !== "number" || !Number.isFinite(size) || size <= 0) return "—";
  const index = Math.max(0, Math.min(Math.floor(Math.log(size) / Math.log(1024)), 4));
  const value = size / 1024 ** index;
  return `${value.toFixed(index === 0 ? 0 : 1)} ${SIZE_UNITS[index] ?? "TB"}`;
}

// The fields `toLocaleString` shows when given none: one formatter made once serves a whole
// listing, where a formatter made per entry costs a long folder its first screen.
let dateTimeFormat: Intl.DateTimeFormat | undefined;

/** A Graph time as a local date and time in Brazilian Portuguese format (as `toLocaleString("pt-BR")`). */
export function formatDateTime(value: unknown): string {
  if (typeof value !== "string" || value === "") return "—";
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return "—";
  dateTimeFormat ??= new Intl.DateTimeFormat("pt-BR", {
    year: "numeric",
    month: "numeric",
    day: "numeric",
    hour: "numeric",
    minute: "numeric",
    second: "numeric",
  });
  return dateTimeFormat.format(date);
}

function timeOf(value: unknown): number {
  if (typeof value !== "string") return 0;
  const parsed = Date.parse(value);
  return Number.isNaN(parsed) ? 0 : parsed;
}

/** Newest first; entries without a time count as 0; ties keep Graph's order. */
export function newestFirst<T>(entries: readonly T[], time: (entry: T) => unknown): T[] {
  return entries
    .map((entry, index) => ({ entry, index, at: timeOf(time(entry)) }))
    .sort((a, b) => b.at - a.at || a.index - b.index)
    .map(({ entry }) => entry);
}

export function displayPath(raw: string): string {
  return raw.split("/").join(" / ");
}

/** The decoded part of a parentReference.path after "root:", one leading "/" removed. */
export function pathBelowRoot(path: unknown): string | undefined {
  if (typeof path !== "string") return undefined;
  const at = path.indexOf("root:");
  if (at < 0) return undefined;
  let rest = safeDecode(path.slice(at + "root:".length));
  if (rest.startsWith("/")) rest = rest.slice(1);
  return rest === "" ? undefined : rest;
}

function hasFacet(item: Readonly<Record<string, unknown>>, facet: string): boolean {
  return isRecord(item[facet]);
}

export function kindOf(item: Readonly<Record<string, unknown>>): EntryKind {
  if (hasFacet(item, "folder")) return "folder";
  if (hasFacet(item, "image")) return "image";
  if (hasFacet(item, "file")) return "document";
  return "file";
}

export function toLibraryEntry(value: unknown, driveId: string): LibraryEntry {
  const item = asRecord(value);
  const parent = asRecord(item.parentReference);
  const parentPathRaw = pathBelowRoot(parent.path);
  const entry: LibraryEntry = {
    id: text(item.id) ?? "",
    name: text(item.name) || "Item sem nome",
    kind: kindOf(item),
    size: formatSize(item.size),
    modified: formatDateTime(item.lastModifiedDateTime),
    driveId,
    isFavorite: isRecord(item.followed) && item.followed.followedDateTime !== undefined,
  };
  const sizeBytes = finiteNumber(item.size);
  if (sizeBytes !== undefined) entry.sizeBytes = sizeBytes;
  const modifiedDateTime = text(item.lastModifiedDateTime);
  if (modifiedDateTime !== undefined) entry.modifiedDateTime = modifiedDateTime;
  const webUrl = httpLink(item.webUrl);
  if (webUrl !== undefined) entry.webUrl = webUrl;
  const parentId = text(parent.id);
  if (parentId !== undefined) entry.parentId = parentId;
  if (parentPathRaw !== undefined) {
    entry.parentPathRaw = parentPathRaw;
    entry.parentPath = displayPath(parentPathRaw);
  }
  const mimeType = text(asRecord(item.file).mimeType);
  if (mimeType !== undefined) entry.mimeType = mimeType;
  if (item.thumbnails !== undefined) entry.thumbnails = item.thumbnails;
  return entry;
}

export function toDriveSummary(value: unknown): DriveSummary {
  const drive = asRecord(value);
  const summary: DriveSummary = {
    id: text(drive.id) ?? "",
    name: text(drive.name) || "Biblioteca sem nome",
  };
  const webUrl = httpLink(drive.webUrl);
  if (webUrl !== undefined) summary.webUrl = webUrl;
  const driveType = text(drive.driveType);
  if (driveType !== undefined) summary.driveType = driveType;
  return summary;
}

export function toVersionEntries(reply: unknown): VersionEntry[] {
  const entries: VersionEntry[] = [];
  for (const value of asArray(asRecord(reply).value)) {
    const version = asRecord(value);
    const id = text(version.id);
    if (id === undefined || id === "") continue;
    const entry: VersionEntry = {
      id,
      modified: formatDateTime(version.lastModifiedDateTime),
      size: formatSize(version.size),
    };
    const modifiedDateTime = text(version.lastModifiedDateTime);
    if (modifiedDateTime !== undefined) entry.modifiedDateTime = modifiedDateTime;
    const sizeBytes = finiteNumber(version.size);
    if (sizeBytes !== undefined) entry.sizeBytes = sizeBytes;
    const by = text(asRecord(asRecord(version.lastModifiedBy).user).displayName);
    if (by !== undefined) entry.modifiedBy = by;
    entries.push(entry);
  }
  return newestFirst(entries, (entry) => entry.modifiedDateTime);
}

export function toRecycleBinEntries(reply: unknown): RecycleBinEntry[] {
  const entries: RecycleBinEntry[] = [];
  for (const value of asArray(asRecord(reply).value)) {
    const item = asRecord(value);
    const id = text(item.id);
    if (id === undefined || id === "") continue;
    const entry: RecycleBinEntry = {
      id,
      name: text(item.name) || "Item sem nome",
      size: formatSize(item.size),
      deleted: formatDateTime(item.deletedDateTime),
    };
    const sizeBytes = finiteNumber(item.size);
    if (sizeBytes !== undefined) entry.sizeBytes = sizeBytes;
    const deletedDateTime = text(item.deletedDateTime);
    if (deletedDateTime !== undefined) entry.deletedDateTime = deletedDateTime;
    const from = text(item.deletedFromLocation);
    if (from !== undefined) entry.deletedFromLocation = from;
    if (isRecord(item.folder)) entry.isFolder = true;
    entries.push(entry);
  }
  return newestFirst(entries, (entry) => entry.deletedDateTime);
}
