// Names of restored versions: "{stem} (versão {label}){extension}", then
// numbered when taken.

export interface SplitName {
  stem: string;
  /** With its dot, or empty. */
  extension: string;
}

/** Splits at the last "." when it is neither the first nor the last character. */
export function splitName(name: string): SplitName {
  const dot = name.lastIndexOf(".");
  if (dot <= 0 || dot === name.length - 1) return { stem: name, extension: "" };
  return { stem: name.slice(0, dot), extension: name.slice(dot) };
}

export function cleanStem(stem: string): string {
  const cleaned = stem
    .replace(/["*:/\\<>?|#%]/g, "-")
    .replace(/\s+/g, " ")
    .trim();
  return cleaned === "" ? "Documento" : cleaned;
}

/** The new name and its stem and extension, for the numbered alternatives. */
export function versionCopyName(
  originalName: string,
  versionId: string,
): SplitName & { name: string } {
  const { stem, extension } = splitName(originalName);
  const label = versionId.trim() || "—";
  const versionStem = `${cleanStem(stem)} (versão ${label})`;
  return { name: `${versionStem}${extension}`, stem: versionStem, extension };
}

/** The names tried in turn: the new name, then "(2)" up to "(25)". */
export function versionCopyCandidates(base: SplitName & { name: string }): string[] {
  const names = [base.name];
  for (let n = 2; n <= 25; n += 1) names.push(`${base.stem} (${n})${base.extension}`);
  return names;
}

/** The last resort when every numbered name is taken. */
export function timestampedName(base: SplitName, now: Date): string {
  return `${base.stem} (${now.toISOString().replace(/[:.]/g, "-")})${base.extension}`;
}
