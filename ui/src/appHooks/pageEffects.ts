// App's small effects: the one backend check, the page's theme and
// language, and the Office add-in's save requests heard by the office-save window.
import { useEffect, useEffectEvent, useRef, useState } from "react";
import {
  OFFICE_SAVE_REQUEST_EVENT,
  readOfficeSaveRequest,
  type OfficeSaveRequest,
} from "../views/officeSave";
import type { Language, Theme } from "../lib/settings";
import { useWindowEvent } from "../hooks/useWindowEvent";
import { useAuth } from "../services/auth";
import { checkBackend, isInsideHost, onHostEvent } from "../services/desktop";
import { logFailure } from "../services/log";
import { answerOfficeSave, officeSaveWindow, pendingOfficeSave } from "../services/officeSave";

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
 * for once the listener is in place. A request finds the window signed in
 * whenever the host holds a session: the main window may have signed in after
 * this hidden one started (or after its own session ended), so a request that
 * finds it signed out takes up the host's session.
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

  const { isAuthenticated, takeUpSavedSession } = useAuth();
  const takeUp = useEffectEvent(() => {
    if (!isAuthenticated) void takeUpSavedSession();
  });
  // Once per request: a session that ends again while it waits is the user's to sign in anew.
  const requestId = request?.id ?? null;
  useEffect(() => {
    if (requestId !== null) takeUp();
  }, [requestId]);

  const done = () => {
    setRequest((current) => {
      if (current !== null) answered.current.add(current.id);
      return null;
    });
  };
  return {
    request,
    done,
    /** Answers the waiting request with a cancel (when one waits) and hides the window. */
    dismiss: async () => {
      if (request !== null && !answered.current.has(request.id)) {
        const { id } = request;
        answered.current.add(id);
        done();
        try {
          await answerOfficeSave({
            id,
            action: "cancel",
            slug: null,
            folder: null,
            fileName: null,
          });
        } catch (error) {
          logFailure("office_save_result falhou", error);
        }
      }
      await officeSaveWindow.hide().catch(() => undefined);
    },
  };
}

/**
 * The save window has no frame and stays on top; before its dialog shows (sign-in, splash, site
 * connect, no libraries) nothing else dismisses it. There Escape cancels a running sign-in,
 * answers the waiting request with a cancel and hides the window. A dialog open over the screen
 * takes its Escape first.
 */
export function useOfficeSaveEscape(active: boolean, dismiss: () => Promise<void>): void {
  const { isAuthenticating, cancelLogin } = useAuth();
  useWindowEvent("keydown", (event) => {
    if (!active || event.key !== "Escape" || event.defaultPrevented) return;
    event.preventDefault();
    if (isAuthenticating) void cancelLogin();
    void dismiss();
  });
}
