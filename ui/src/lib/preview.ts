// How a document is previewed: what the Graph preview service answered, which
// addresses may be framed, how content from a blob is typed before it is
// shown, and the thumbnail viewer's zoom.
import { asArray, asRecord, isRecord, parseJson } from "./json";
import { httpLink } from "./links";
import type { LibraryEntry } from "./graph";

export type PreviewTarget =
  | { method: "get"; address: string }
  | { method: "post"; address: string; parameters: ReadonlyArray<readonly [string, string]> };

/**
 * The form fields of a `postParameters` text: a JSON object whose entries with a non-empty key
 * and a value other than null become fields (values as text). Anything else gives none.
 */
export function readPostParameters(value: string): Array<[string, string]> | undefined {
  const trimmed = value.trim();
  if (trimmed === "") return undefined;
  const parsed = parseJson(trimmed);
  if (!isRecord(parsed)) return undefined;
  const fields: Array<[string, string]> = [];
  for (const [key, entry] of Object.entries(parsed)) {
    if (key === "" || entry === null || entry === undefined) continue;
    fields.push([key, typeof entry === "string" ? entry : JSON.stringify(entry)]);
  }
  return fields.length > 0 ? fields : undefined;
}

/** The preview service's reply as a target: a plain address, or a form to post. */
export function previewTargetOf(reply: unknown): PreviewTarget | undefined {
  const record = asRecord(reply);
  const getUrl = typeof record.getUrl === "string" ? record.getUrl : undefined;
  if (getUrl !== undefined) return { method: "get", address: getUrl };
  const postUrl = typeof record.postUrl === "string" ? record.postUrl : undefined;
  const postParameters =
    typeof record.postParameters === "string" ? record.postParameters : undefined;
  if (postUrl !== undefined && postParameters !== undefined) {
    const parameters = readPostParameters(postParameters);
    if (parameters !== undefined) return { method: "post", address: postUrl, parameters };
  }
  return undefined;
}

/**
 * Whether an address from Graph may be put into a frame: an exact origin of the list, or https
 * on a host the list names ("https://*.domain" for its subdomains).
 */
export function isFrameableAddress(address: string, sources: readonly string[]): boolean {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  if (url.username !== "" || url.password !== "") return false;
  const host = url.hostname.toLowerCase();
  return sources.some((source) => {
    const wildcard = /^https:\/\/\*\.([a-z0-9.-]+)$/i.exec(source);
    if (wildcard?.[1] !== undefined) {
      return url.protocol === "https:" && host.endsWith(`.${wildcard[1].toLowerCase()}`);
    }
    let allowed: URL;
    try {
      allowed = new URL(source);
    } catch {
      return false;
    }
    return url.origin === allowed.origin;
  });
}

const IMAGE_TYPES = new Set(["png", "jpg", "jpeg", "gif", "webp", "bmp", "x-icon", "tiff", "avif"]);

/**
 * The type a blob is shown with: PDF, plain text and the listed picture types keep their own;
 * anything else is shown as plain text, so that no other content runs in the page's frame.
 */
export function displayTypeOf(type: string): string {
  const lower = type.trim().toLowerCase();
  if (lower.startsWith("application/pdf") || lower.startsWith("text/plain")) return type;
  const image = /^image\/([a-z0-9.+-]+)/.exec(lower);
  if (image?.[1] !== undefined && IMAGE_TYPES.has(image[1])) return type;
  return "text/plain";
}

/** The same bytes with the type they are shown with. */
export function retyped(blob: Blob): Blob {
  const type = displayTypeOf(blob.type);
  return type === blob.type ? blob : new Blob([blob], { type });
}

export function isImageEntry(entry: Pick<LibraryEntry, "kind" | "mimeType">): boolean {
  return entry.kind === "image" || (entry.mimeType ?? "").startsWith("image/");
}

export function isPdfEntry(entry: Pick<LibraryEntry, "mimeType">): boolean {
  return entry.mimeType === "application/pdf";
}

/** The text after the last dot, lower-cased ("" without one). */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot === -1 ? "" : name.slice(dot + 1).toLowerCase();
}

/** What the placeholder shows: the extension in capitals, "FILE" without one. */
export function placeholderLabel(name: string): string {
  const extension = extensionOf(name);
  return extension === "" ? "FILE" : extension.toUpperCase();
}

/** Of the first thumbnail set: its source, large, medium or small address. */
export function thumbnailAddress(thumbnails: unknown): string | undefined {
  const first = asRecord(asArray(thumbnails)[0]);
  for (const size of ["source", "large", "medium", "small"]) {
    const address = httpLink(asRecord(first[size]).url);
    if (address !== undefined) return address;
  }
  return undefined;
}

/** "brivanta-office-preview-" and the base-36 digits of a random fraction. */
export function previewFrameName(random: () => number = Math.random): string {
  const digits = random().toString(36).split(".")[1] ?? "0";
  return `brivanta-office-preview-${digits}`;
}

export const ZOOM_MIN = 1;
export const ZOOM_MAX = 6;

/** Clamped to 1 … 6 and rounded to two decimals. */
export function clampZoom(zoom: number): number {
  const clamped = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom));
  return Math.round(clamped * 100) / 100;
}

/** The position of an entry among the gallery's images, −1 when absent. */
export function galleryPosition(
  entry: Pick<LibraryEntry, "id" | "kind" | "mimeType">,
  images: readonly Pick<LibraryEntry, "id">[] | undefined,
): number {
  if (images === undefined || !isImageEntry(entry)) return -1;
  return images.findIndex((image) => image.id === entry.id);
}
