// The save dialog's rules without React: which documents belong to the Office
// application, the name the add-in gets, the free name beside a taken one, the
// search hits and their order, the folder path sent to the host and the size
// of a window that fills its monitor.
import type { DriveSummary, LibraryEntry } from "../../lib/graph";
import { pathBelowRoot } from "../../lib/graph";
import { asRecord, finiteNumber, safeDecode, text } from "../../lib/json";
import { compareNames } from "../../lib/names";

export const OFFICE_SAVE_REQUEST_EVENT = "office://save-request";

/** The payload of "office://save-request". */
export interface OfficeSaveRequest {
  id: number;
  app?: string;
  fileName?: string;
  fullName?: string;
}

export type OfficeApp = "word" | "excel" | "powerpoint";

export interface OfficeAppFormat {
  app: OfficeApp;
  defaultExtension: string;
  /** The documents shown and compared for conflicts. */
  pattern: RegExp;
}

const FORMATS: Record<OfficeApp, OfficeAppFormat> = {
  word: { app: "word", defaultExtension: ".docx", pattern: /\.(doc|docx|docm)$/i },
  excel: { app: "excel", defaultExtension: ".xlsx", pattern: /\.(xls|xlsx|xlsm|xlsb)$/i },
  powerpoint: { app: "powerpoint", defaultExtension: ".pptx", pattern: /\.(ppt|pptx|pptm)$/i },
};

/** A missing or unknown application counts as Word. */
export function officeAppFormat(app: string | undefined): OfficeAppFormat {
  const key = (app ?? "").toLowerCase();
  return key === "excel" || key === "powerpoint" ? FORMATS[key] : FORMATS.word;
}

export function matchesApp(format: OfficeAppFormat, name: string): boolean {
  return format.pattern.test(name);
}

/** The trimmed name, with the default extension unless it already ends in one of 2 to 5 letters or digits. */
export function nameWithExtension(typed: string, format: OfficeAppFormat): string {
  const trimmed = typed.trim();
  if (trimmed === "") return `Documento${format.defaultExtension}`;
  return /\.[A-Za-z0-9]{2,5}$/.test(trimmed) ? trimmed : `${trimmed}${format.defaultExtension}`;
}

// Characters the service refuses in a name; control characters are checked apart.
const REFUSED_CHARACTERS = /["*:<>?/\\|]/;

/** Why the service would refuse the name, or null when it takes it. */
export function fileNameProblem(name: string): string | null {
  // eslint-disable-next-line no-control-regex -- control characters are what it looks for
  if (REFUSED_CHARACTERS.test(name) || /[\u0000-\u001f\u007f]/.test(name)) {
    return 'O nome não pode conter " * : < > ? / \\ | nem caracteres de controle.';
  }
  if (name.endsWith(".") || name.endsWith(" ")) {
    return "O nome não pode terminar com ponto ou espaço.";
  }
  return null;
}

const LAST_NUMBER = 999;

/**
 * The name itself when no taken name equals it ignoring case, else the first
 * free "{stem} (n){ext}" up to 999, else one numbered by the time.
 */
export function freeName(
  name: string,
  taken: Iterable<string>,
  now: () => number = Date.now,
): string {
  const names = new Set([...taken].map((n) => n.toLowerCase()));
  if (!names.has(name.toLowerCase())) return name;
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const ext = dot > 0 ? name.slice(dot) : "";
  for (let n = 1; n <= LAST_NUMBER; n += 1) {
    const candidate = `${stem} (${n})${ext}`;
    if (!names.has(candidate.toLowerCase())) return candidate;
  }
  return `${stem} (${now()})${ext}`;
}

/** One crumb of the trail; a name may hold a whole relative path ("A/B"). */
export interface FolderCrumb {
  id: string;
  name: string;
}

/**
 * The folder below the library root that the crumbs after the library's own
 * name spell, "" at the root; null when a segment is empty, "." or "..", which
 * no folder is called and which must never reach the host's path.
 */
export function folderPathOf(crumbs: readonly FolderCrumb[]): string | null {
  const segments = crumbs.slice(1).flatMap((crumb) => crumb.name.split("/"));
  if (segments.some((s) => s === "" || s === "." || s === "..")) return null;
  return segments.join("/");
}

export type SearchScope = "current" | "subfolders" | "library" | "allLibraries";

export const SEARCH_SCOPES: readonly { scope: SearchScope; label: string; title: string }[] = [
  { scope: "current", label: "Esta pasta", title: "Filtra só o que está nesta pasta" },
  { scope: "subfolders", label: "Pasta + sub", title: "Busca desta pasta para baixo" },
  { scope: "library", label: "Biblioteca", title: "Busca em toda a biblioteca" },
  { scope: "allLibraries", label: "Todas", title: "Busca em todas as bibliotecas deste site" },
];

export const SEARCH_SCOPE_KEY = "brivanta.office.searchScope";

export function readSearchScope(value: string | null): SearchScope {
  return SEARCH_SCOPES.some((s) => s.scope === value) ? (value as SearchScope) : "library";
}

/** Whether the text and scope ask for a search rather than a filter of the open folder. */
export function searchWanted(scope: SearchScope, hasLibrary: boolean, searchText: string): boolean {
  return scope !== "current" && hasLibrary && searchText.trim().length >= 2;
}

/** One search hit: a folder, or a document standing for the folder it lies in. */
export interface SaveTargetHit {
  driveId: string;
  libName: string;
  libWebUrl?: string;
  /** The folder's id; for a document, its parent folder's. */
  id: string;
  name: string;
  kind: "folder" | "file";
  /** Decoded; a folder's path including its name, a document's parent folder path. */
  pathRel: string;
}

/** The address's path below the library's address, decoded; undefined when it lies elsewhere. */
function pathBelowAddress(address: string | undefined, libraryAddress: string | undefined) {
  if (address === undefined || libraryAddress === undefined) return undefined;
  const prefix = `${safeDecode(libraryAddress).replace(/\/$/, "")}/`;
  const decoded = safeDecode(address);
  return decoded.startsWith(prefix) ? decoded.slice(prefix.length) : undefined;
}

export function toSaveTargetHit(library: DriveSummary, entry: LibraryEntry): SaveTargetHit {
  const libName = library.name || "Biblioteca";
  const base = { driveId: library.id, libName, name: entry.name };
  const withAddress = library.webUrl === undefined ? base : { ...base, libWebUrl: library.webUrl };
  if (entry.kind === "folder") {
    const pathRel =
      entry.parentPathRaw !== undefined
        ? `${entry.parentPathRaw}/${entry.name}`
        : (pathBelowAddress(entry.webUrl, library.webUrl) ??
          (entry.parentIsRoot === true ? entry.name : ""));
    return { ...withAddress, id: entry.id, kind: "folder", pathRel };
  }
  // A document directly in the library root stands for the root itself.
  const id = entry.parentIsRoot === true ? "root" : (entry.parentId ?? entry.id);
  return { ...withAddress, id, kind: "file", pathRel: entry.parentPathRaw ?? "" };
}

export function byName<T extends { name: string }>(items: readonly T[]): T[] {
  return [...items].sort((a, b) => compareNames(a.name, b.name));
}

/** Folders first, then by path (else name). */
export function sortHits(hits: readonly SaveTargetHit[]): SaveTargetHit[] {
  return [...hits].sort(
    (a, b) =>
      (a.kind === "folder" ? 0 : 1) - (b.kind === "folder" ? 0 : 1) ||
      compareNames(a.pathRel || a.name, b.pathRel || b.name),
  );
}

/** The second line of a hit: where it lies. */
export function hitLocation(hit: SaveTargetHit, showLibrary: boolean): string {
  const where =
    hit.kind === "file"
      ? hit.pathRel
      : hit.pathRel.includes("/")
        ? hit.pathRel.slice(0, hit.pathRel.lastIndexOf("/"))
        : "";
  const parts = where === "" ? [] : where.split("/");
  if (showLibrary || (hit.kind === "folder" && parts.length === 0)) parts.unshift(hit.libName);
  return parts.join(" / ");
}

export function hitTitle(hit: SaveTargetHit): string {
  if (hit.kind === "file") {
    const where = hit.pathRel === "" ? hit.libName : `${hit.libName} / ${hit.pathRel}`;
    return `Já existe em ${where} — clique para ir até lá e usar este nome`;
  }
  return hit.pathRel === "" ? hit.libName : `${hit.libName} / ${hit.pathRel}`;
}

/**
 * A folder's path below the library root from its Graph item: the parent's
 * path and its own name, or its name alone; undefined without a name.
 */
export function confirmedFolderPath(item: unknown): string | undefined {
  const record = asRecord(item);
  const name = text(record.name);
  if (name === undefined || name === "") return undefined;
  const above = pathBelowRoot(asRecord(record.parentReference).path);
  return above === undefined ? name : `${above}/${name}`;
}

/** The segments of a parent path as Graph gives it ("/drives/x/root:/A/B"), decoded. */
export function parentPathSegments(parentPath: string | undefined): string[] {
  const below = pathBelowRoot(parentPath) ?? "";
  return below.split("/").filter((segment) => segment !== "");
}

/** Physical pixels: the monitor's width, and its height less a task bar of 48 scaled pixels. */
export function filledSize(monitor: { width: number; height: number; scaleFactor: number }) {
  return {
    width: monitor.width,
    height: Math.max(240, monitor.height - Math.round(48 * monitor.scaleFactor)),
  };
}

/** The request in an event's payload; without a numeric id there is nothing to answer. */
export function readOfficeSaveRequest(payload: unknown): OfficeSaveRequest | null {
  const record = asRecord(payload);
  const id = finiteNumber(record.id);
  if (id === undefined) return null;
  const request: OfficeSaveRequest = { id };
  for (const key of ["app", "fileName", "fullName"] as const) {
    const value = text(record[key]);
    if (value !== undefined) request[key] = value;
  }
  return request;
}
