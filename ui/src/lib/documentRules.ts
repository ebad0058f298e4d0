// The fixed rules of the document actions: which files open through an Office
// link and how their web address is written, the upload name rule, the upload
// key and the texts of the upload summary and the finished download.

// Maps, not plain objects: an extension such as "constructor" must not find what every object
// inherits.
const OFFICE_PREFIXES: ReadonlyMap<string, string> = new Map(
  Object.entries({
    docx: "ms-word:ofe|u|",
    doc: "ms-word:ofe|u|",
    docm: "ms-word:ofe|u|",
    xlsx: "ms-excel:ofe|u|",
    xls: "ms-excel:ofe|u|",
    xlsm: "ms-excel:ofe|u|",
    csv: "ms-excel:ofe|u|",
    pptx: "ms-powerpoint:ofe|u|",
    ppt: "ms-powerpoint:ofe|u|",
    pptm: "ms-powerpoint:ofe|u|",
  }),
);

/** Templates and shows never open through an Office link. */
const TEMPLATE_EXTENSIONS = new Set([
  "dotx",
  "dotm",
  "xltx",
  "xltm",
  "potx",
  "potm",
  "ppsx",
  "ppsm",
]);

const WEB_LETTERS: ReadonlyMap<string, string> = new Map(
  Object.entries({
    doc: "w",
    docx: "w",
    docm: "w",
    dotx: "w",
    dotm: "w",
    xls: "x",
    xlsx: "x",
    xlsm: "x",
    csv: "x",
    xltx: "x",
    xltm: "x",
    ppt: "p",
    pptx: "p",
    pptm: "p",
    potx: "p",
    potm: "p",
    ppsx: "p",
    ppsm: "p",
  }),
);

const WEB_FORM = /\/:[a-z]{1,2}:\/r\//i;
const ORIGIN = /^(https?:\/\/[^/]*)(?:\/(.*))?$/is;

/** The text after the last dot, lower-cased; "" without a dot. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

/** The Office link prefix of a file that opens the Office way, else null. */
export function officePrefix(name: string, webUrl: string | undefined): string | null {
  const extension = extensionOf(name);
  if (webUrl === undefined || webUrl === "" || TEMPLATE_EXTENSIONS.has(extension)) return null;
  return OFFICE_PREFIXES.get(extension) ?? null;
}

/** The "/:{letter}:/r/" form of an Office document's web address. */
export function officeWebAddress(address: string, extension: string): string {
  const letter = WEB_LETTERS.get(extension);
  if (letter === undefined || WEB_FORM.test(address)) return address;
  try {
    const url = new URL(address);
    url.pathname = `/:${letter}:/r/${url.pathname.replace(/^\/+/, "")}`;
    return url.toString();
  } catch {
    const match = ORIGIN.exec(address);
    if (match === null) return address;
    return `${match[1] ?? ""}/:${letter}:/r/${(match[2] ?? "").replace(/^\/+/, "")}`;
  }
}

/** The link handed to the desktop for an Office document. */
export function officeLink(prefix: string, webAddress: string, name: string): string {
  return prefix + officeWebAddress(webAddress, extensionOf(name));
}

// Control characters, the double quote and \ / : * ? < > | # % ~.
// eslint-disable-next-line no-control-regex
const UNSAFE_NAME_CHARACTERS = /[\u0000-\u001f\u007f"\\/:*?<>|#%~]/g;

/** A name the library accepts: unsafe characters become "_"; never empty. */
export function cleanUploadName(name: string): string {
  const cleaned = name
    .replace(UNSAFE_NAME_CHARACTERS, "_")
    .trim()
    .replace(/[.\s]+$/, "");
  return cleaned === "" ? "arquivo" : cleaned;
}

/** The same library, folder and file set give the same key, in any order. */
export function uploadKey(
  libraryId: string,
  targetFolderId: string,
  files: readonly { name: string; size: number }[],
): string {
  const list = files
    .map((file) => `${file.name}|${String(file.size)}`)
    .sort()
    .join(";;");
  return `${libraryId}::${targetFolderId}::${list}`;
}

export interface UploadCounts {
  sent: number;
  notSent: number;
  cancelled: number;
  duplicates: number;
  errors: number;
}

export interface Summary {
  title: string;
  text: string;
  kind: "success" | "warning";
}

function bracket(parts: readonly [number, string][]): string {
  const shown = parts.filter(([n]) => n > 0).map(([n, label]) => `${String(n)} ${label}`);
  return shown.length === 0 ? "" : ` (${shown.join(", ")})`;
}

export function uploadSummary(counts: UploadCounts): Summary {
  const { sent, notSent, cancelled, duplicates, errors } = counts;
  if (sent > 0) {
    const clean = notSent === 0 && errors === 0;
    const parts = bracket([
      [notSent, "não enviado(s)"],
      [duplicates, "duplicado(s)"],
      [errors, "erro(s)"],
    ]);
    return {
      title: clean ? "Upload concluído" : "Upload concluído com pendências",
      text: `${String(sent)} arquivo(s) enviado(s)${parts}.`,
      kind: clean ? "success" : "warning",
    };
  }
  const parts = bracket([
    [cancelled, "cancelado(s)"],
    [duplicates, "duplicado(s)"],
    [errors, "erro(s)"],
  ]);
  return {
    title: "Upload não realizado",
    text: `Nenhum arquivo foi enviado${parts}.`,
    kind: "warning",
  };
}

/** The folder part of a chosen path; the whole path when its last separator is first or missing. */
export function folderOfPath(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut <= 0 ? path : path.slice(0, cut);
}

export const FRESH_ADDRESS_WAIT_MS = 2_500;

/**
 * The item's current web address when it arrives within the wait, else the known one;
 * a reply without an address, a failure or a late reply gives the known one.
 */
export function freshWebAddress(
  fetchAddress: () => Promise<string | undefined>,
  known: string,
  waitMs: number = FRESH_ADDRESS_WAIT_MS,
): Promise<string> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      resolve(known);
    }, waitMs);
    fetchAddress().then(
      (address) => {
        clearTimeout(timer);
        resolve(address === undefined || address === "" ? known : address);
      },
      () => {
        clearTimeout(timer);
        resolve(known);
      },
    );
  });
}
