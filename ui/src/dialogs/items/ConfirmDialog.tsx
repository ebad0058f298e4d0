// A yes-or-no question about an operation ("Enviar pasta" before a large folder is uploaded):
// "Continuar" answers yes; "Cancelar" and every other way of closing answer no.
import { Button } from "../../components/ui/button";
import {
  Modal,
  ModalContent,
  ModalDescription,
  ModalFooter,
  ModalHeader,
  ModalTitle,
} from "../../components/ui/modal";
import "./items.css";

export interface ConfirmDialogProps {
  isOpen: boolean;
  title: string;
  /** Its line breaks are kept. */
  text: string;
  contentClassName?: string;
  onAnswer: (yes: boolean) => void;
}

export function ConfirmDialog({
  isOpen,
  title,
  text,
  contentClassName,
  onAnswer,
}: ConfirmDialogProps) {
  return (
    <Modal
      open={isOpen}
      onOpenChange={(open) => {
        if (!open) onAnswer(false);
      }}
    >
      <ModalContent className={["confirm-dialog", contentClassName].filter(Boolean).join(" ")}>
        <ModalHeader>
          <ModalTitle>{title}</ModalTitle>
          <ModalDescription>
            <span className="confirm-dialog-text">{text}</span>
          </ModalDescription>
        </ModalHeader>
        <ModalFooter>
          <Button
            variant="outline"
            onClick={() => {
              onAnswer(false);
            }}
          >
            Cancelar
          </Button>
          <Button
            onClick={() => {
              onAnswer(true);
            }}
          >
            Continuar
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
