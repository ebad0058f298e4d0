// "Renomear Item": one field with the current name; Enter saves.
import { Loader2 } from "lucide-react";
import { useRef, useState } from "react";
import { Button } from "../../components/ui/button";
import {
  Modal,
  ModalContent,
  ModalDescription,
  ModalFooter,
  ModalHeader,
  ModalTitle,
} from "../../components/ui/modal";
import type { LibraryEntry } from "../../lib/graph";
import { useGraphClient } from "../../services/graph";
import { useNotifications } from "../../services/notifications";
import "./items.css";

export interface RenameDialogProps {
  isOpen: boolean;
  onClose: () => void;
  document: LibraryEntry | null | undefined;
  /** Called after the item was renamed, with its new name. */
  onSuccess?: (newName: string) => void;
}

export function RenameDialog({ isOpen, onClose, document, onSuccess }: RenameDialogProps) {
  const graph = useGraphClient();
  const notifications = useNotifications();
  const [name, setName] = useState("");
  const [saving, setSaving] = useState(false);
  const [wasOpen, setWasOpen] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  // Each opening starts from the item's current name.
  if (isOpen !== wasOpen) {
    setWasOpen(isOpen);
    if (isOpen) {
      setName(document?.name ?? "");
      setSaving(false);
    }
  }

  async function submit() {
    if (saving || !document?.driveId) return;
    const trimmed = name.trim();
    if (trimmed === "" || trimmed === document.name) {
      onClose();
      return;
    }
    setSaving(true);
    try {
      await graph.renameItem(document.driveId, document.id, trimmed);
    } catch {
      notifications.addNotification(
        "Erro ao renomear",
        "Não foi possível renomear o item.",
        "error",
      );
      setSaving(false);
      return;
    }
    setSaving(false);
    notifications.addNotification("Sucesso", "Item renomeado com sucesso.", "success");
    onClose();
    onSuccess?.(trimmed);
  }

  return (
    <Modal
      open={isOpen}
      onOpenChange={(open) => {
        if (!open && !saving) onClose();
      }}
    >
      <ModalContent
        className="rename-dialog"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          input.current?.focus();
        }}
      >
        <ModalHeader>
          <ModalTitle>Renomear Item</ModalTitle>
          <ModalDescription>{`Digite o novo nome para "${document?.name ?? ""}".`}</ModalDescription>
        </ModalHeader>
        <input
          ref={input}
          className="item-dialog-input"
          type="text"
          value={name}
          placeholder="Nome do arquivo"
          aria-label="Nome do arquivo"
          onChange={(event) => {
            setName(event.target.value);
          }}
          onKeyDown={(event) => {
            if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
            event.preventDefault();
            void submit();
          }}
        />
        <ModalFooter>
          <Button variant="outline" disabled={saving} onClick={onClose}>
            Cancelar
          </Button>
          <Button
            disabled={saving || name.trim() === ""}
            onClick={() => {
              void submit();
            }}
          >
            {saving && <Loader2 className="spin" aria-hidden="true" size={14} />}
            Salvar
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
