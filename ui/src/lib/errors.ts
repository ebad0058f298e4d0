// What a failure means, one helper per family, whatever threw it: Graph's
// errors, the host's error texts or plain errors. Views test failures only
// through these, never by a text of their own.
import { GraphApiError } from "./graph/errors";
import { errorText } from "./text";

/** The host's text for a sign-in the user cancelled. */
export const CANCELLED_MARKER = "login_cancelado";

const CONFLICT_CODES = ["alreadyexists", "namealreadyexists", "itemalreadyexists"];
const CONFLICT_MESSAGES = ["namealreadyexists", "already exists", "já existe"];
const NOT_FOUND_MESSAGES = ["resource could not be found", "itemnotfound"];
const FORBIDDEN_CODE = "Authorization_RequestDenied";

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

function saysNameTaken(error: unknown): boolean {
  const code = codeOf(error);
  if (CONFLICT_CODES.some((t) => code.includes(t))) return true;
  const message = messageOf(error);
  return CONFLICT_MESSAGES.some((t) => message.includes(t));
}

/** A name that is taken: 409, a conflict code, or a conflict message. */
export function isNameConflict(error: unknown): boolean {
  return statusOf(error) === 409 || saysNameTaken(error);
}

/** An upload refused for its name: unlike `isNameConflict`, the status 409 is required. */
export function isUploadNameConflict(error: unknown): boolean {
  return statusOf(error) === 409 && saysNameTaken(error);
}

/** A folder that is gone: 404, or a not-found message. */
export function isNotFound(error: unknown): boolean {
  if (statusOf(error) === 404) return true;
  const message = messageOf(error);
  return NOT_FOUND_MESSAGES.some((t) => message.includes(t));
}

/** No right to do it: 403, Graph's request-denied code, or a forbidden message. */
export function isForbidden(error: unknown): boolean {
  if (statusOf(error) === 403) return true;
  if (error instanceof GraphApiError && error.code === FORBIDDEN_CODE) return true;
  return error instanceof Error && messageOf(error).includes("forbidden");
}

// The host's text of a failed upload of a local file ("Upload failed [404]: {…}"), read by its
// words: the host's own and Graph's, in the forms that reach it.

/** The host's upload text says the folder it went to is gone. */
export function hostUploadSaysNotFound(message: string): boolean {
  const lower = message.toLowerCase();
  return [
    "itemnotfound",
    "not found",
    "[404",
    "404 not found",
    "the resource could not be found",
  ].some((t) => lower.includes(t));
}

/** The host's upload text says the name is taken in that folder. */
export function hostUploadSaysNameTaken(message: string): boolean {
  const lower = message.toLowerCase();
  return [
    "alreadyexists",
    "namealreadyexists",
    "itemalreadyexists",
    "already exists",
    "já existe",
  ].some((t) => lower.includes(t));
}

/** A sign-in the user cancelled, in whatever form its failure arrived. */
export function isCancelledSignIn(error: unknown): boolean {
  return errorText(error).includes(CANCELLED_MARKER);
}
