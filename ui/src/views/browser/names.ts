// The two naming rules every browser operation shares: what counts as a name
// conflict, and the first free "name (n).ext".
import { GraphApiError, splitName } from "../../lib/graph";

const CONFLICT_CODES = ["alreadyexists", "namealreadyexists", "itemalreadyexists"];
const CONFLICT_MESSAGES = ["already exists", "já existe"];
const LAST_NUMBER = 9_999;

function statusOf(error: unknown): number | undefined {
  if (error instanceof GraphApiError) return error.status;
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === "number" ? status : undefined;
}

function codeOf(error: unknown): string {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === "string" ? code.toLowerCase() : "";
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message.toLowerCase();
  return typeof error === "string" ? error.toLowerCase() : "";
}

export function isNameConflict(error: unknown): boolean {
  if (statusOf(error) === 409) return true;
  const code = codeOf(error);
  if (CONFLICT_CODES.some((t) => code.includes(t))) return true;
  const message = messageOf(error);
  return CONFLICT_MESSAGES.some((t) => message.includes(t));
}

/** A folder that is gone: 404, or a not-found message. */
export function isNotFound(error: unknown): boolean {
  if (statusOf(error) === 404) return true;
  const message = messageOf(error);
  return message.includes("resource could not be found") || message.includes("itemnotfound");
}

/** The name itself when free, else the first free "{stem} ({n}){extension}"; exact comparison. */
export function makeUniqueName(
  name: string,
  takenNames: Iterable<string>,
  now: () => number = Date.now,
): string {
  const taken = new Set(takenNames);
  if (!taken.has(name)) return name;
  const { stem, extension } = splitName(name);
  for (let n = 1; n <= LAST_NUMBER; n += 1) {
    const candidate = `${stem} (${n})${extension}`;
    if (!taken.has(candidate)) return candidate;
  }
  return `${stem} (${now()})${extension}`;
}
