// What the interface pushes into the host: close to tray, the Office add-in's
// configuration and registration, and the WebDAV drive's switch, token and
// library list. Every push is fire-and-forget: a failure changes nothing here.
import type { InvokeCommand, WebDavDrive } from "../host/commands";
import { driveSlug } from "./settings";

/** The host's `invoke`, handed in by the caller; replies are not read here. */
export type Invoke = InvokeCommand;
export type { WebDavDrive };

export const TOKEN_PUSH_INTERVAL_MS = 1_800_000;

export interface TraySettings {
  closeToTray: boolean;
  officeButton: boolean;
  officeLockdown: boolean;
}

function quietly(call: Promise<unknown>): void {
  call.catch(() => undefined);
}

/** set_close_to_tray, then set_office_config and, without waiting for it, the registration. */
export function pushTrayAndOffice(invoke: Invoke, settings: TraySettings): void {
  const addButton = settings.closeToTray && settings.officeButton;
  const lockdown = settings.officeLockdown;
  quietly(invoke("set_close_to_tray", { enabled: lockdown || settings.closeToTray }));
  quietly(invoke("set_office_config", { addButton, interceptSave: false, lockdown }));
  quietly(invoke("office_set_registration", { active: lockdown || addButton }));
}

export function pushWebDavEnabled(invoke: Invoke, enabled: boolean): void {
  quietly(invoke("webdav_set_enabled", { enabled }));
}

export function webDavDrivesOf(libraries: readonly { id: string; name: string }[]): WebDavDrive[] {
  return libraries.map((library) => ({
    slug: driveSlug(library.name, library.id),
    display_name: library.name,
    drive_id: library.id,
  }));
}

/** Replaces the host's drive list; an empty list is not sent. */
export function pushWebDavDrives(
  invoke: Invoke,
  libraries: readonly { id: string; name: string }[],
): void {
  if (libraries.length === 0) return;
  quietly(invoke("webdav_set_drives", { drives: webDavDrivesOf(libraries) }));
}

/**
 * From sign-in on: the stored switch, then a fresh token now and every 30
 * minutes. The returned stop ends the turns; a token fetched after it is dropped.
 */
export function startWebDavSession(
  invoke: Invoke,
  acquireToken: () => Promise<string>,
  webdavEnabled: boolean,
  intervalMs: number = TOKEN_PUSH_INTERVAL_MS,
): () => void {
  let stopped = false;
  const pushToken = () => {
    acquireToken().then(
      (token) => {
        if (!stopped) quietly(invoke("webdav_set_token", { token }));
      },
      () => undefined,
    );
  };
  pushWebDavEnabled(invoke, webdavEnabled);
  pushToken();
  const timer = setInterval(pushToken, intervalMs);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
