// The root's small effects: the one backend check, the page's theme and
// language, and the Office add-in's save requests heard by the office-save window.
import { useEffect, useRef, useState } from "react";
import {
  OFFICE_SAVE_REQUEST_EVENT,
  readOfficeSaveRequest,
  type OfficeSaveRequest,
} from "../views/officeSave";
import type { Language, Theme } from "../lib/settings";
import { checkBackend, isInsideHost, onHostEvent } from "../services/desktop";
import { logFailure } from "../services/log";
import { pendingOfficeSave } from "../services/officeSave";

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
 * arrives before a library is selected waits here until then. A request the
 * host sent before this listener existed (the page still loading) is asked
 * for once the listener is in place.
 */
export function useOfficeSaveRequest(windowLabel: string | null) {
  const [request, setRequest] = useState<OfficeSaveRequest | null>(null);
  // The host still hands out a request whose answer is on its way.
  const answered = useRef(new Set<number>());
  useEffect(() => {
    if (windowLabel !== "office-save") return;
    let listening = true;
    const take = (payload: unknown) => {
      const found = readOfficeSaveRequest(payload);
      if (found === null || answered.current.has(found.id)) return;
      // A newer request replaces the one on screen; the same one again keeps it as it is.
      setRequest((current) => (current !== null && current.id >= found.id ? current : found));
    };
    const unlisten = onHostEvent(OFFICE_SAVE_REQUEST_EVENT, (event) => {
      take(event.payload);
    });
    pendingOfficeSave()
      .then((pending) => {
        if (listening) take(pending);
      })
      .catch((error: unknown) => {
        logFailure("office_save_pending falhou", error);
      });
    return () => {
      listening = false;
      unlisten();
    };
  }, [windowLabel]);
  return {
    request,
    done: () => {
      setRequest((current) => {
        if (current !== null) answered.current.add(current.id);
        return null;
      });
    },
  };
}
