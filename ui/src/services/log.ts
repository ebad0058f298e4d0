// Log lines of the interface: into the program's log file inside the desktop
// host (debug_log), to the console outside it. Writing a line never fails.
import { errorText } from "../lib/text";
import { invoke, isInsideHost } from "../host";

export function debugLog(message: string): void {
  if (!isInsideHost()) {
    console.info(message);
    return;
  }
  invoke("debug_log", { message }).catch(() => undefined);
}

/** A line with the failure's text appended, for background failures. */
export function logFailure(message: string, error?: unknown): void {
  debugLog(error === undefined ? message : `${message}: ${errorText(error)}`);
}
