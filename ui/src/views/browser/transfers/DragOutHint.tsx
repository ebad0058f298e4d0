// "Como arrastar para fora": shown when the user keeps trying to drag files out of the window
// with an ordinary drag, which only moves entries inside the browser. Its picture is the drag
// button's own, as on the rows and the selection bar.
import { HardDriveDownload } from "lucide-react";
import { Button } from "../../../components/ui/button";
import {
  Modal,
  ModalContent,
  ModalDescription,
  ModalFooter,
  ModalHeader,
  ModalTitle,
} from "../../../components/ui/modal";

export function DragOutHint({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  return (
    <Modal
      open={isOpen}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <ModalContent className="drag-out-hint">
        <ModalHeader>
          <ModalTitle>Como arrastar para fora</ModalTitle>
          <ModalDescription>
            Use o botão de arrastar{" "}
            <span className="drag-out-hint-button" role="img" aria-label="Arrastar para fora">
              <HardDriveDownload size={14} aria-hidden />
            </span>{" "}
            na barra de seleção (ou no item) — ou segure <kbd>ALT</kbd> e arraste o item.
            <br />
            Dica: no primeiro uso, segure por um instante para baixar.
          </ModalDescription>
        </ModalHeader>
        <ModalFooter>
          <Button onClick={onClose}>OK</Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
