// The desktop host as screens, views and dialogs see it: whether the page runs
// inside the program, and the few host calls they make. Only services/ calls
// the host module; everything outside it goes through here or another service.
import {
  app,
  currentWindowLabel,
  invoke,
  isInsideHost,
  listen,
  shellOpen,
  takePageReloadedAfterFailure,
  updater,
  type CursorPosition,
  type EventHandler,
  type ListenOptions,
  type Unlisten,
  type UpdateCheck,
  type UpdaterStatusPayload,
} from "../host";

export { currentWindowLabel, isInsideHost, takePageReloadedAfterFailure };
export type { CursorPosition, EventHandler, Unlisten, UpdateCheck, UpdaterStatusPayload };

/**
 * Whether the Office add-in can exist where the host runs: it is a Windows
 * library, so on Linux there is nothing to register and its switch is not shown.
 */
export function officeAddinAvailable(): boolean {
  // WebKit has no navigator.userAgentData; the platform string ("Linux x86_64"
  // under WebKitGTK) is the one synchronous sign of the system it offers.
  // eslint-disable-next-line @typescript-eslint/no-deprecated
  return isInsideHost() && !/linux/i.test(navigator.platform);
}

/** Listens to one of the host's events (null-safe outside the host: nothing arrives). */
export function onHostEvent<P = unknown>(
  event: string,
  handler: EventHandler<P>,
  options?: ListenOptions,
): Unlisten {
  return listen(event, handler, options);
}

/** The host's own check that its command table answers. */
export function checkBackend(): Promise<string> {
  return invoke("health_check");
}

/** Whether this device can sign in with single sign-on. */
export function ssoAvailable(): Promise<boolean> {
  return invoke("login_sso_disponivel");
}

/** Removes the external upload's temporary files now; the number of entries removed. */
export function clearExportsNow(): Promise<number> {
  return invoke("clear_exports_now");
}

export async function appVersion(): Promise<string> {
  return (await app.info()).version;
}

/** Opens an address (web, mailto:) with the user's default program. */
export async function openExternal(target: string): Promise<void> {
  await shellOpen(target);
}

/** The shell's updater and restart. */
export const updates = {
  check: (): Promise<UpdateCheck> => updater.check(),
  install: async (): Promise<void> => {
    await updater.install();
  },
  onStatus: (handler: EventHandler<UpdaterStatusPayload>): Unlisten => updater.onStatus(handler),
  restart: async (): Promise<void> => {
    await app.restart();
  },
};

/** The cursor relative to the window's client area in logical pixels, or null when unknown. */
export function cursorPositionInWindow(): Promise<CursorPosition | null> {
  return invoke("get_cursor_position_client");
}
