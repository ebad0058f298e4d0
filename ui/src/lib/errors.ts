// What a failure means, one helper per family, whatever threw it: Graph's
// errors, the host's error texts or plain errors.
import { GraphApiError } from "./graph";

const CONFLICT_CODES = ["alreadyexists", "namealreadyexists", "itemalreadyexists"];
const CONFLICT_MESSAGES = ["already exists", "já existe"];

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
