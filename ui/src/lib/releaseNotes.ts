// The release notes of an update manifest: an optional picture line, an
// introduction and a list of items.

export interface ReleaseNotes {
  readonly image: string | null;
  readonly intro: string | null;
  readonly items: readonly string[];
}

const PICTURE_LINE = /^img:\s*(https:\/\/\S+)$/i;
const BULLET = /^[-•*]\s*/;

export function parseReleaseNotes(body: string | undefined): ReleaseNotes {
  const lines = (body ?? "").trim().split(/\r?\n/);
  let image: string | null = null;
  const rest: string[] = [];
  for (const line of lines) {
    const picture: RegExpExecArray | null = image === null ? PICTURE_LINE.exec(line.trim()) : null;
    if (picture?.[1] !== undefined) image = picture[1];
    else rest.push(line);
  }
  const text = rest.join("\n").trim();
  const cleaned = text
    .split(/\r?\n/)
    .map((line) => line.trim().replace(BULLET, ""))
    .filter((line) => line !== "");
  const [first, ...others] = cleaned;
  if (first === undefined) return { image, intro: null, items: [] };
  if (others.length === 0) return { image, intro: first, items: [] };
  if (first.endsWith(":")) return { image, intro: first.slice(0, -1), items: others };
  return { image, intro: null, items: cleaned };
}

export const WHATS_NEW_VERSION = "2.0.78";
export const WHATS_NEW_SEEN_KEY = "brivanta.whatsNew.seen";
