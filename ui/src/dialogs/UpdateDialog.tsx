import { Loader2 } from "lucide-react";
import { useEffect, useEffectEvent, useMemo, useState } from "react";
import { isInsideHost, updates, type UpdateCheck } from "../services/desktop";
import { Button } from "../components/ui/button";
import {
  Modal,
  ModalContent,
  ModalDescription,
  ModalFooter,
  ModalHeader,
  ModalTitle,
} from "../components/ui/modal";
import { httpLink } from "../lib/links";
import { parseReleaseNotes } from "../lib/releaseNotes";
import { installUntilDone, type InstallStatus } from "../lib/updateFlow";
import { logFailure } from "../services/log";

export type Translate = (pt: string, en: string) => string;
type UpdateState = "idle" | "checking" | "available" | "installing" | "error";

function statusText(tr: Translate, status: InstallStatus | null): string {
  if (status === null) return tr("Preparando...", "Preparing...");
  switch (status.status) {
    case "PENDING":
      return tr("Baixando a atualização...", "Downloading update...");
    case "DONE":
      return tr("Pronto. Reiniciando o Brivanta...", "Ready. Restarting Brivanta...");
    case "ERROR": {
      const base = tr("Não foi possível atualizar.", "Failed to update.");
      return status.error ? `${base} ${status.error}` : base;
    }
    case "UPTODATE":
      return tr("Você já está na versão mais recente.", "You are up to date.");
    default:
      return status.status;
  }
}

export interface UpdateDialogProps {
  tr: Translate;
  /** The user already closed the offer in this run: a later check keeps it closed. */
  declined?: boolean;
  /** Called when the user closes the offer ("Agora não", Escape, outside, close button). */
  onDecline?: () => void;
}

// The check runs at each mount, but the page remounts the dialog whenever it passes through
// another screen (connecting a site): whether the user declined is kept by the caller, outside.
export function UpdateDialog({ tr, declined = false, onDecline }: UpdateDialogProps) {
  const [state, setState] = useState<UpdateState>(() => (isInsideHost() ? "checking" : "idle"));
  const [open, setOpen] = useState(false);
  const [manifest, setManifest] = useState<UpdateCheck | null>(null);
  const [status, setStatus] = useState<InstallStatus | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [pictureFailed, setPictureFailed] = useState(false);

  const offer = useEffectEvent(() => {
    if (!declined) setOpen(true);
  });
  useEffect(() => {
    if (!isInsideHost()) return;
    let live = true;
    const stop = updates.onStatus((event) => {
      if (live) setStatus(event.payload);
    });
    updates.check().then(
      (found) => {
        if (!live) return;
        if (found.available) {
          setManifest(found);
          setState("available");
          offer();
        } else {
          setState("idle");
        }
      },
      (error: unknown) => {
        logFailure("Falha ao verificar atualizações", error);
        if (live) setState("idle");
      },
    );
    return () => {
      live = false;
      stop();
    };
  }, []);

  const notes = useMemo(() => parseReleaseNotes(manifest?.notes), [manifest]);
  const picture = notes.image !== null ? httpLink(notes.image) : undefined;
  const installing = state === "installing";

  const install = async () => {
    setFailure(null);
    setState("installing");
    try {
      await installUntilDone(
        (handler) =>
          updates.onStatus((event) => {
            handler(event.payload);
          }),
        () => updates.install(),
        tr("Você já está na versão mais recente.", "You are up to date."),
      );
      await updates.restart();
    } catch (error) {
      setFailure(error instanceof Error ? error.message : String(error));
      setState("error");
    }
  };

  const showNotes =
    (picture !== undefined && !pictureFailed) || notes.intro !== null || notes.items.length > 0;
  const close = () => {
    setOpen(false);
    onDecline?.();
  };

  return (
    <Modal
      open={open}
      onOpenChange={(next) => {
        if (next) setOpen(true);
        else if (!installing) close();
      }}
    >
      <ModalContent
        hideClose={installing}
        className="update-dialog"
        onEscapeKeyDown={(e) => {
          if (installing) e.preventDefault();
        }}
        onInteractOutside={(e) => {
          if (installing) e.preventDefault();
        }}
      >
        <ModalHeader>
          <ModalTitle>{tr("Atualização disponível", "Update available")}</ModalTitle>
          <span className="version-chip">
            {manifest?.version ? `v${manifest.version}` : tr("uma nova versão", "a new version")}
          </span>
          <ModalDescription>
            {tr(
              "A atualização é rápida e o Brivanta reabre sozinho quando terminar.",
              "The update is quick and Brivanta reopens by itself when it finishes.",
            )}
          </ModalDescription>
        </ModalHeader>
        {showNotes && (
          <section className="update-notes">
            <h3>{tr("O que mudou", "What's new")}</h3>
            {picture !== undefined && !pictureFailed && (
              <img
                src={picture}
                alt={tr("Prévia da novidade", "What's new preview")}
                onError={() => {
                  setPictureFailed(true);
                }}
              />
            )}
            {notes.intro !== null && <p>{notes.intro}</p>}
            {notes.items.length > 0 && (
              <ul>
                {notes.items.map((item, index) => (
                  <li key={index}>{item}</li>
                ))}
              </ul>
            )}
          </section>
        )}
        {installing && (
          <div className="update-progress" role="status">
            <div className="progress-bar pulsing" />
            <p>{statusText(tr, status)}</p>
            <p>{tr("Não feche o Brivanta agora.", "Do not close Brivanta now.")}</p>
          </div>
        )}
        {state === "error" && status !== null && (
          <p className="update-status">{statusText(tr, status)}</p>
        )}
        {failure !== null && (
          <div className="error-box" role="alert">
            <p>{tr("A atualização não foi aplicada.", "The update was not applied.")}</p>
            {failure !== "" && <p>{failure}</p>}
            <p>
              {tr(
                "Você pode continuar usando a versão atual e tentar de novo mais tarde.",
                "You can keep using the current version and try again later.",
              )}
            </p>
          </div>
        )}
        <ModalFooter>
          <Button variant="outline" disabled={installing} onClick={close}>
            {tr("Agora não", "Not now")}
          </Button>
          <Button disabled={installing} onClick={() => void install()}>
            {installing ? (
              <>
                <Loader2 className="spin" aria-hidden="true" size={16} />
                {tr("Atualizando...", "Updating...")}
              </>
            ) : state === "error" ? (
              tr("Tentar de novo", "Try again")
            ) : (
              tr("Atualizar agora", "Update now")
            )}
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
