// Site addresses typed by the user: the no-access simulation marker, site
// resolution through Graph, and the library order of the sidebar.
import type { DriveSummary, SiteInfo } from "./graph";
import { NAME_LOCALE } from "./names";

export const SIMULATION_MARKER = "hsdhwzpo-nlz-cydwogav";

export const EMPTY_SITE_INPUT = "Informe a URL completa ou o ID do site SharePoint.";
export const SITE_NOT_FOUND =
  "Não foi possível localizar o site informado. Verifique a URL ou ID e tente novamente.";

export interface SiteTarget {
  /** What is handed to Graph. */
  readonly target: string;
  readonly simulate: boolean;
}

function isAddress(text: string): boolean {
  return text.startsWith("http://") || text.startsWith("https://");
}

function withoutTesteSegment(text: string): string {
  return text.replace(/\/teste\/?$/i, "");
}

/** Applies the marker rule to a trimmed input. */
export function siteTarget(input: string): SiteTarget {
  if (!isAddress(input)) return { target: input, simulate: false };
  const hash = input.indexOf("#");
  const base = hash < 0 ? input : input.slice(0, hash);
  const fragment = hash < 0 ? "" : input.slice(hash + 1);
  const simulate = fragment.split(/[&;]/).includes(SIMULATION_MARKER);
  let parsed: URL;
  try {
    parsed = new URL(base);
  } catch {
    return { target: withoutTesteSegment(input), simulate: false };
  }
  if (!simulate) return { target: base, simulate: false };
  const segments = parsed.pathname.split("/");
  const last = segments.length - 1;
  const lastIndex = segments[last] === "" ? last - 1 : last;
  if (lastIndex > 0 && segments[lastIndex]?.toLowerCase() === "teste") {
    segments.splice(lastIndex, 1);
    parsed.pathname = segments.join("/");
  }
  return { target: parsed.toString(), simulate: true };
}

/** A saved address that still carries the marker names the simulation site again. */
export function carriesSimulationMarker(address: string | undefined): boolean {
  return address?.includes(`#${SIMULATION_MARKER}`) ?? false;
}

export interface SiteLookup {
  getSiteByUrl(address: string): Promise<SiteInfo>;
  getSiteById(siteId: string): Promise<SiteInfo>;
}

export interface ResolvedSite {
  readonly site: SiteInfo;
  readonly simulate: boolean;
}

export async function resolveSite(
  graph: SiteLookup,
  rawInput: string,
  displayName?: string,
): Promise<ResolvedSite> {
  const input = rawInput.trim();
  if (input === "") throw new Error(EMPTY_SITE_INPUT);
  const { target, simulate } = siteTarget(input);
  let found: SiteInfo;
  try {
    found = isAddress(target) ? await graph.getSiteByUrl(target) : await graph.getSiteById(target);
  } catch {
    throw new Error(SITE_NOT_FOUND);
  }
  const given = displayName?.trim() ?? "";
  const webUrl = simulate
    ? input
    : (found.webUrl ?? (input.startsWith("http") ? input : undefined));
  const site: SiteInfo = { id: found.id, name: given !== "" ? given : found.name };
  if (webUrl !== undefined) site.webUrl = webUrl;
  return { site, simulate };
}

export type LibrarySort = "none" | "asc" | "desc";

export function nextLibrarySort(sort: LibrarySort): LibrarySort {
  return sort === "none" ? "asc" : sort === "asc" ? "desc" : "none";
}

export function sortLibraries(
  libraries: readonly DriveSummary[],
  sort: LibrarySort,
): DriveSummary[] {
  if (sort === "none") return [...libraries];
  const ordered = [...libraries].sort((a, b) =>
    a.name.toLowerCase().localeCompare(b.name.toLowerCase(), NAME_LOCALE, { sensitivity: "base" }),
  );
  return sort === "desc" ? ordered.reverse() : ordered;
}

/** The mail domain of a typed address: after the one "@", lower-cased; else empty. */
export function mailDomain(address: string): string {
  const parts = address.trim().toLowerCase().split("@");
  return parts.length === 2 ? (parts[1] ?? "") : "";
}
