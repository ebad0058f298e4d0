// "Compactar no SharePoint": the name of the zip to make in the folder shown. A name the folder
// already holds is never replaced: the dialog asks to keep both (under a free name) or cancel.
import { useRef, useState } from "react";
import { Button } from "../../../components/ui/button";
import {
  Modal,
  ModalContent,
  ModalDescription,
  ModalFooter,
  ModalHeader,
  ModalTitle,
} from "../../../components/ui/modal";

export interface ZipDialogProps {
  isOpen: boolean;
  initialName: string;
  /** Set when the folder already holds the zip's name: the dialog then asks about it. */
  takenName: string | null;
  checking: boolean;
  onSubmit: (name: string) => void;
  onKeepBoth: () => void;
  onClose: () => void;
}

export function ZipDialog({
  isOpen,
  initialName,
  takenName,
  checking,
  onSubmit,
  onKeepBoth,
  onClose,
}: ZipDialogProps) {
  const [name, setName] = useState(initialName);
  const [wasOpen, setWasOpen] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  if (isOpen !== wasOpen) {
    setWasOpen(isOpen);
    if (isOpen) setName(initialName);
  }
  const blank = name.trim() === "";
  const submit = () => {
    if (!blank && !checking) onSubmit(name.trim());
  };
  return (
    <Modal
      open={isOpen}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <ModalContent
        className="zip-dialog"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          input.current?.focus();
        }}
      >
        <ModalHeader>
          <ModalTitle>Compactar no SharePoint</ModalTitle>
          <ModalDescription>
            O arquivo .zip será salvo na pasta atual do SharePoint.
          </ModalDescription>
        </ModalHeader>
        <label className="item-dialog-label">
          Nome do arquivo ZIP
          <input
            ref={input}
            className="item-dialog-input"
            type="text"
            value={name}
            placeholder="Ex: documentos-2025"
            disabled={takenName !== null}
            onChange={(event) => {
              setName(event.target.value);
            }}
            onKeyDown={(event) => {
              if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
              event.preventDefault();
              submit();
            }}
          />
        </label>
        {takenName !== null && (
          <p className="conflict-dialog-message" role="alert">
            {`Já existe um arquivo chamado "${takenName}" nesta pasta. Ele não será substituído: escolha manter ambos (o ZIP recebe um nome livre) ou cancele.`}
          </p>
        )}
        <ModalFooter>
          <Button variant="outline" onClick={onClose}>
            Cancelar
          </Button>
          {takenName === null ? (
            <Button disabled={blank || checking} onClick={submit}>
              Compactar
            </Button>
          ) : (
            <Button onClick={onKeepBoth}>Manter ambos</Button>
          )}
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
