// "Excluir Item": sends one or several items to the site's recycle bin.
import { Loader2, TriangleAlert } from "lucide-react";
import { useState } from "react";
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
import { deleteItems, deleteSummaries } from "./deleteItems";
import "./items.css";

export interface DeleteDialogProps {
  isOpen: boolean;
  onClose: () => void;
  document?: LibraryEntry | null;
  /** Used instead of `document` when not empty. */
  documents?: readonly LibraryEntry[];
  /** Called when the run ends, with the ids that went to the recycle bin (possibly none). */
  onSuccess?: (deletedIds: string[]) => void;
}

function itemsOf(
  document: LibraryEntry | null | undefined,
  documents: readonly LibraryEntry[] | undefined,
): readonly LibraryEntry[] {
  if (documents !== undefined && documents.length > 0) return documents;
  return document ? [document] : [];
}

export function DeleteDialog({
  isOpen,
  onClose,
  document,
  documents,
  onSuccess,
}: DeleteDialogProps) {
  const graph = useGraphClient();
  const notifications = useNotifications();
  const [deleting, setDeleting] = useState(false);
  const [wasOpen, setWasOpen] = useState(false);
  if (isOpen !== wasOpen) {
    setWasOpen(isOpen);
    if (isOpen) setDeleting(false);
  }

  const asked = itemsOf(document, documents);
  const single = asked.length === 1 ? asked[0] : undefined;

  async function confirm() {
    if (deleting) return;
    const items = asked.filter((item) => item.driveId !== "");
    if (items.length === 0) return;
    setDeleting(true);
    try {
      const outcome = await deleteItems(graph, items);
      for (const summary of deleteSummaries(items.length, outcome)) {
        notifications.addNotification(summary.title, summary.description, summary.type);
      }
      setDeleting(false);
      onClose();
      onSuccess?.(outcome.deletedIds);
    } catch {
      setDeleting(false);
      notifications.addNotification("Erro ao excluir", "Não foi possível excluir o item.", "error");
    }
  }

  return (
    <Modal
      open={isOpen}
      onOpenChange={(open) => {
        if (!open && !deleting) onClose();
      }}
    >
      <ModalContent className="delete-dialog">
        <ModalHeader>
          <ModalTitle className="delete-dialog-title">
            <TriangleAlert aria-hidden="true" size={20} className="delete-dialog-icon" />
            Excluir Item
          </ModalTitle>
          <ModalDescription>
            {single !== undefined
              ? `Tem certeza que deseja excluir "${single.name}"? Esta ação moverá o item para a lixeira do SharePoint.`
              : `Tem certeza que deseja excluir ${asked.length} itens? Esta ação moverá os itens para a lixeira do SharePoint.`}
          </ModalDescription>
        </ModalHeader>
        <ModalFooter>
          <Button variant="outline" disabled={deleting} onClick={onClose}>
            Cancelar
          </Button>
          <Button
            variant="destructive"
            disabled={deleting}
            onClick={() => {
              void confirm();
            }}
          >
            {deleting && <Loader2 className="spin" aria-hidden="true" size={14} />}
            Excluir
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
