// Shows one upload failure; "OK" and every other way of closing call onClose.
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

export interface UploadErrorDialogProps {
  isOpen: boolean;
  title?: string;
  message: string;
  contentClassName?: string;
  onClose: () => void;
}

export function UploadErrorDialog({
  isOpen,
  title = "Erro no upload",
  message,
  contentClassName,
  onClose,
}: UploadErrorDialogProps) {
  return (
    <Modal
      open={isOpen}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <ModalContent className={["upload-error-dialog", contentClassName].filter(Boolean).join(" ")}>
        <ModalHeader>
          <ModalTitle>{title}</ModalTitle>
          <ModalDescription>{message}</ModalDescription>
        </ModalHeader>
        <ModalFooter>
          <Button onClick={onClose}>OK</Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
