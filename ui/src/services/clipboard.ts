// The clipboard writer: the desktop shell's clipboard inside the host, else
// the browser's. Copying never fails for its caller.
import { clipboard, invoke, isInsideHost, shellOpen } from "../host";

export async function copyText(value: string): Promise<void> {
  if (value === "") return;
  await writeClipboardText(value);
}

/** Writes the text with the shell's writer, else the browser's; false when neither took it. */
export async function writeClipboardText(value: string): Promise<boolean> {
  if (isInsideHost()) {
    try {
      await clipboard.writeText(value);
      return true;
    } catch {
      // The browser's clipboard below may still take it.
    }
  }
  try {
    await navigator.clipboard.writeText(value);
    return true;
  } catch {
    return false;
  }
}

/**
 * Writes one line into the program's log through the host and answers the log's path;
 * outside the host nothing is written.
 */
export async function writeLogLine(message: string): Promise<string | undefined> {
  if (!isInsideHost()) return undefined;
  const path: unknown = await invoke("debug_log", { message });
  return typeof path === "string" ? path : undefined;
}

/** Opens a web address with the desktop shell, else in a new tab without opener or referrer. */
export async function openWebAddress(address: string): Promise<void> {
  if (isInsideHost()) {
    try {
      await shellOpen(address);
      return;
    } catch {
      // Falls back to a tab below.
    }
  }
  window.open(address, "_blank", "noopener,noreferrer");
}
