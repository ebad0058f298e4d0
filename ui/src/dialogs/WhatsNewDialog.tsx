import { useEffect, useState } from "react";
import { isInsideHost } from "../services/desktop";
import { Button } from "../components/ui/button";
import {
  Modal,
  ModalContent,
  ModalDescription,
  ModalHeader,
  ModalTitle,
} from "../components/ui/modal";
import { WHATS_NEW_SEEN_KEY, WHATS_NEW_VERSION } from "../lib/releaseNotes";
import { readKey, writeKey } from "../lib/storage";

const CHANGES = [
  {
    icon: "🛡️",
    title: "Proteção reforçada pros seus arquivos",
    text: "Melhoramos por dentro como o Brivanta baixa e abre seus arquivos, pra deixar seus documentos e sua conta ainda mais seguros. Já vem ativo, você não precisa fazer nada.",
  },
  {
    icon: "✨",
    title: "Mais sólido no dia a dia",
    text: "Vários ajustes internos deixam o app mais estável e confiável no uso contínuo.",
  },
  {
    icon: "☀️",
    title: "Tema claro mais legível",
    text: "Os avisos da tela de compartilhar agora aparecem com contraste no tema claro.",
  },
];

const TIPS = [
  {
    icon: "🖱️",
    title: "Arrastar para fora do Brivanta",
    text: "Segure ALT enquanto arrasta um item.",
  },
  { icon: "🔍", title: "Achar um item rápido", text: "Ctrl + F abre a busca a qualquer momento." },
];

function versionUnseen(): boolean {
  return readKey(window.localStorage, WHATS_NEW_SEEN_KEY) !== WHATS_NEW_VERSION;
}

function Entry({ icon, title, text }: { icon: string; title: string; text: string }) {
  return (
    <li className="whats-new-entry">
      <span aria-hidden="true">{icon}</span>
      <div>
        <strong>{title}</strong>
        <p>{text}</p>
      </div>
    </li>
  );
}

export interface WhatsNewDialogProps {
  /** Raised by the settings panel's entry: each raise above 0 opens the dialog. */
  triggerCount?: number;
  /**
   * Opens by itself when this version was not shown yet. The start screens
   * show the dialog only on request, and leave the first showing to the main layout.
   */
  openAtStart?: boolean;
}

/** The dialog of the desktop program: an ordinary browser never shows it, not even on request. */
export function WhatsNewDialog(props: WhatsNewDialogProps) {
  return isInsideHost() ? <WhatsNewInHost {...props} /> : null;
}

function WhatsNewInHost({ triggerCount = 0, openAtStart = true }: WhatsNewDialogProps) {
  const [autoOpen] = useState(() => openAtStart && versionUnseen());
  const [open, setOpen] = useState(autoOpen);
  // Shown, by itself or on request: this version counts as seen. A storage that refuses the
  // write must not take the page down; the dialog then simply shows again at the next start.
  useEffect(() => {
    if (open) writeKey(window.localStorage, WHATS_NEW_SEEN_KEY, WHATS_NEW_VERSION);
  }, [open]);
  const [seenTrigger, setSeenTrigger] = useState(triggerCount);
  if (seenTrigger !== triggerCount) {
    setSeenTrigger(triggerCount);
    if (triggerCount > 0) setOpen(true);
  }

  return (
    <Modal open={open} onOpenChange={setOpen}>
      <ModalContent className="whats-new-dialog">
        <ModalHeader>
          <span aria-hidden="true">🚀</span>
          <ModalTitle>{`Novidades do Brivanta ${WHATS_NEW_VERSION}`}</ModalTitle>
          <ModalDescription>O que melhorou nesta versão.</ModalDescription>
        </ModalHeader>
        <ul className="whats-new-list">
          {CHANGES.map((entry) => (
            <Entry key={entry.title} {...entry} />
          ))}
        </ul>
        <h3>💡 Dicas</h3>
        <ul className="whats-new-list">
          {TIPS.map((entry) => (
            <Entry key={entry.title} {...entry} />
          ))}
        </ul>
        <Button
          className="full-width"
          onClick={() => {
            setOpen(false);
          }}
        >
          Entendi, vamos lá!
        </Button>
      </ModalContent>
    </Modal>
  );
}
