// The two small dialogs that ask for a name before something is created in the
// current folder: "Nova Pasta" and the new-document prompt. The caller keeps
// the field's text, so a cancelled folder name is there again next time.
import { Loader2 } from "lucide-react";
import { useRef } from "react";
import { Button } from "../../../components/ui/button";
import {
  Modal,
  ModalContent,
  ModalDescription,
  ModalFooter,
  ModalHeader,
  ModalTitle,
} from "../../../components/ui/modal";

interface NameDialogProps {
  open: boolean;
  title: string;
  description: string;
  fieldLabel: string;
  placeholder?: string;
  submitLabel: string;
  value: string;
  onChange: (value: string) => void;
  /** Select the whole name when the field takes the focus (a prefilled default name). */
  selectOnFocus: boolean;
  working: boolean;
  picture?: string;
  onSubmit: () => void;
  onClose: () => void;
}

function NameDialog({
  open,
  title,
  description,
  fieldLabel,
  placeholder,
  submitLabel,
  value,
  onChange,
  selectOnFocus,
  working,
  picture,
  onSubmit,
  onClose,
}: NameDialogProps) {
  const input = useRef<HTMLInputElement>(null);
  const blank = value.trim() === "";
  return (
    <Modal
      open={open}
      onOpenChange={(next) => {
        if (!next && !working) onClose();
      }}
    >
      <ModalContent
        className="name-dialog"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          input.current?.focus();
        }}
      >
        <ModalHeader>
          {picture !== undefined && (
            <img className="name-dialog-picture" src={picture} alt="" aria-hidden />
          )}
          <ModalTitle>{title}</ModalTitle>
          <ModalDescription>{description}</ModalDescription>
        </ModalHeader>
        <input
          ref={input}
          className="item-dialog-input"
          type="text"
          value={value}
          aria-label={fieldLabel}
          placeholder={placeholder}
          onFocus={(event) => {
            if (selectOnFocus) event.currentTarget.select();
          }}
          onChange={(event) => {
            onChange(event.target.value);
          }}
          onKeyDown={(event) => {
            if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
            event.preventDefault();
            if (!blank && !working) onSubmit();
          }}
        />
        <ModalFooter>
          <Button variant="outline" disabled={working} onClick={onClose}>
            Cancelar
          </Button>
          <Button disabled={working || blank} onClick={onSubmit}>
            {working && <Loader2 className="spin" aria-hidden size={14} />}
            {submitLabel}
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}

export function NewFolderDialog(
  props: Pick<NameDialogProps, "open" | "value" | "onChange" | "working" | "onSubmit" | "onClose">,
) {
  return (
    <NameDialog
      {...props}
      title="Nova Pasta"
      description="Digite o nome da nova pasta."
      fieldLabel="Nome da pasta"
      placeholder="Ex: Projetos 2025"
      submitLabel="Criar Pasta"
      selectOnFocus={false}
      picture="/assets/Novapasta.png"
    />
  );
}

export function NewDocumentPrompt({
  label,
  ...props
}: Pick<NameDialogProps, "open" | "value" | "onChange" | "working" | "onSubmit" | "onClose"> & {
  label: string;
}) {
  return (
    <NameDialog
      {...props}
      title={label}
      description="Digite o nome do novo arquivo."
      fieldLabel="Nome do arquivo"
      submitLabel="Criar"
      selectOnFocus
    />
  );
}
