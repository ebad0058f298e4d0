// The root's small effects: the one backend check, the page's theme and
// language, and the Office add-in's save requests heard by the office-save window.
import { useEffect, useState } from "react";
import {
  OFFICE_SAVE_REQUEST_EVENT,
  readOfficeSaveRequest,
  type OfficeSaveRequest,
} from "../views/officeSave";
import type { Language, Theme } from "../lib/settings";
import { checkBackend, isInsideHost, onHostEvent } from "../services/desktop";
import { logFailure } from "../services/log";

export function useBackendCheck(): void {
  useEffect(() => {
    if (!isInsideHost()) return;
    checkBackend().catch((error: unknown) => {
      logFailure("Backend indisponível", error);
    });
  }, []);
}

/** The theme on the page's root element and body, and the page's language. */
export function usePageLook(theme: Theme, language: Language): void {
  useEffect(() => {
    document.documentElement.setAttribute("data-theme", theme);
    document.body.setAttribute("data-theme", theme);
  }, [theme]);
  useEffect(() => {
    document.documentElement.lang = language === "pt" ? "pt-BR" : "en";
  }, [language]);
}

/**
 * Only the office-save window hears the Office add-in's requests; one that
 * arrives before a library is selected waits here until then.
 */
export function useOfficeSaveRequest(windowLabel: string | null) {
  const [request, setRequest] = useState<OfficeSaveRequest | null>(null);
  useEffect(() => {
    if (windowLabel !== "office-save") return;
    return onHostEvent(OFFICE_SAVE_REQUEST_EVENT, (event) => {
      const found = readOfficeSaveRequest(event.payload);
      if (found !== null) setRequest(found);
    });
  }, [windowLabel]);
  return {
    request,
    done: () => {
      setRequest(null);
    },
  };
}
