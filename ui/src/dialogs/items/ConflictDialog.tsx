// "Arquivo já existe": asks how to settle a name that is already taken. It
// keeps no state; the caller holds the pending question and acts on the choice.
import { Button } from "../../components/ui/button";
import {
  Modal,
  ModalContent,
  ModalDescription,
  ModalFooter,
  ModalHeader,
  ModalTitle,
} from "../../components/ui/modal";
import { UPLOAD_CONFLICT_DIALOG_ID } from "../../lib/dialogIds";
import type { ConflictChoice } from "../../lib/moves";
import "./items.css";

/** Puts a dialog above other open dialogs (for questions asked from inside one). */
export const RAISED_DIALOG_CLASS = "item-dialog-raised";

export interface ConflictDialogProps {
  isOpen: boolean;
  fileName: string;
  destinationName?: string;
  /** An extra line below the question. */
  message?: string;
  dialogId?: string;
  contentClassName?: string;
  onChoose: (choice: ConflictChoice) => void;
}

export function ConflictDialog({
  isOpen,
  fileName,
  destinationName,
  message,
  dialogId = UPLOAD_CONFLICT_DIALOG_ID,
  contentClassName,
  onChoose,
}: ConflictDialogProps) {
  const hasDestination = destinationName !== undefined && destinationName !== "";
  return (
    <Modal
      open={isOpen}
      onOpenChange={(open) => {
        if (!open) onChoose("cancel");
      }}
    >
      <ModalContent
        id={dialogId}
        className={["conflict-dialog", contentClassName].filter(Boolean).join(" ")}
      >
        <ModalHeader>
          <ModalTitle>Arquivo já existe</ModalTitle>
          <ModalDescription>
            O arquivo <strong>{fileName}</strong>{" "}
            {hasDestination ? (
              <>
                já existe em <strong>{destinationName}</strong>.
              </>
            ) : (
              "já existe na pasta de destino."
            )}
          </ModalDescription>
          {message !== undefined && message !== "" && (
            <p className="conflict-dialog-message">{message}</p>
          )}
        </ModalHeader>
        <ModalFooter>
          <Button
            variant="outline"
            onClick={() => {
              onChoose("cancel");
            }}
          >
            Cancelar
          </Button>
          <Button
            variant="secondary"
            onClick={() => {
              onChoose("keep_both");
            }}
          >
            Manter ambos
          </Button>
          <Button
            onClick={() => {
              onChoose("overwrite");
            }}
          >
            Salvar por cima
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
