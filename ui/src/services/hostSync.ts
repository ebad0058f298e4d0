// The effects that push settings and session data into the desktop host. They
// do nothing outside the host; App wires them into the page.
import { useEffect, useMemo } from "react";
import { config } from "../config";
import { commandCaller as invoke, currentWindowLabel, isInsideHost } from "../host";
import { pushTrayAndOffice, pushWebDavDrives, startWebDavSession } from "../lib/hostSync";
import { readLocalSettings } from "../lib/settings";
import { useAuth } from "./auth";

/** Close to tray and the Office add-in: at start and on every change; not in "office-save". */
export function useTrayAndOfficeSync(closeToTray: boolean, officeButton: boolean): void {
  useEffect(() => {
    if (!isInsideHost() || currentWindowLabel() === "office-save") return;
    pushTrayAndOffice(invoke, { closeToTray, officeButton, officeLockdown: config.officeLockdown });
  }, [closeToTray, officeButton]);
}

/** While signed in: the stored WebDAV switch, and the token at sign-in and every 30 minutes. */
export function useWebDavSession(): void {
  const { isAuthenticated, acquireToken } = useAuth();
  useEffect(() => {
    if (!isAuthenticated || !isInsideHost()) return;
    return startWebDavSession(
      invoke,
      acquireToken,
      readLocalSettings(window.localStorage).webdavEnabled,
    );
  }, [isAuthenticated, acquireToken]);
}

/** The active site's libraries, sent whenever the list changes and is not empty. */
export function useWebDavDrives(libraries: readonly { id: string; name: string }[]): void {
  const key = JSON.stringify(libraries.map(({ id, name }) => [id, name]));
  const list = useMemo(() => JSON.parse(key) as [string, string][], [key]);
  useEffect(() => {
    if (!isInsideHost()) return;
    pushWebDavDrives(
      invoke,
      list.map(([id, name]) => ({ id, name })),
    );
  }, [list]);
}
