// "Mover": browse the folders of one library and move one or more items into
// the chosen one, settling name conflicts item by item.
import { ArrowLeft, ChevronRight, Folder, House, Loader2 } from "lucide-react";
import { Fragment, useEffect, useEffectEvent, useRef, useState } from "react";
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
import { isFolderEntry } from "../../lib/items";
import { MOVE_CONFLICT_DIALOG_ID } from "../../lib/dialogIds";
import type { ConflictChoice } from "../../lib/moves";
import { NAME_LOCALE } from "../../lib/names";
import { ConflictDialog, RAISED_DIALOG_CLASS } from "./ConflictDialog";
import { moveItems, moveSummary } from "./moveItems";
import "./items.css";

export interface FolderCrumb {
  id: string;
  name: string;
}

export interface MoveToDialogProps {
  isOpen: boolean;
  onClose: () => void;
  sourceItem?: LibraryEntry | null;
  /** Used instead of `sourceItem` when not empty. */
  sourceItems?: readonly LibraryEntry[];
  /** The library whose folders are offered; items never leave it. */
  currentDriveId: string;
  /** Called after a run that moved at least one item. */
  onSuccess?: () => void;
}

const ROOT_CRUMB: FolderCrumb = { id: "root", name: "Início" };

interface PendingConflict {
  fileName: string;
  destinationName: string;
}

function subFolders(entries: readonly LibraryEntry[]): FolderCrumb[] {
  return entries
    .filter(isFolderEntry)
    .map(({ id, name }) => ({ id, name }))
    .sort((a, b) => a.name.localeCompare(b.name, NAME_LOCALE));
}

export function MoveToDialog({
  isOpen,
  onClose,
  sourceItem,
  sourceItems,
  currentDriveId,
  onSuccess,
}: MoveToDialogProps) {
  const graph = useGraphClient();
  const notifications = useNotifications();
  const [driveId, setDriveId] = useState(currentDriveId);
  const [trail, setTrail] = useState<FolderCrumb[]>([ROOT_CRUMB]);
  const [selected, setSelected] = useState<FolderCrumb | null>(null);
  const [folders, setFolders] = useState<FolderCrumb[]>([]);
  const [loading, setLoading] = useState(false);
  const [moving, setMoving] = useState(false);
  const [conflict, setConflict] = useState<PendingConflict | null>(null);
  const [shown, setShown] = useState<{ open: boolean; driveId: string }>({
    open: false,
    driveId: currentDriveId,
  });
  const loadRequest = useRef(0);

  // Every opening (and a change of library while open) starts again at the root.
  if (shown.open !== isOpen || shown.driveId !== currentDriveId) {
    setShown({ open: isOpen, driveId: currentDriveId });
    if (isOpen) {
      setDriveId(currentDriveId);
      setTrail([ROOT_CRUMB]);
      setSelected(null);
      setFolders([]);
      setLoading(true);
      setMoving(false);
    }
  }

  // Only the newest listing may show its folders; every state change here comes
  // after the listing's answer.
  async function fetchFolders(drive: string, folderId: string, request: number) {
    try {
      const entries = await graph.listDriveItems(drive, folderId);
      if (request !== loadRequest.current) return;
      setFolders(subFolders(entries));
      setLoading(false);
    } catch (error) {
      if (request !== loadRequest.current) return;
      setFolders([]);
      setLoading(false);
      console.error("Failed to load folders", error);
      notifications.addNotification("Erro", "Não foi possível carregar as pastas.", "error");
    }
  }

  function load(drive: string, folderId: string) {
    setLoading(true);
    setSelected(null);
    void fetchFolders(drive, folderId, ++loadRequest.current);
  }

  const loadRoot = useEffectEvent((drive: string) => {
    void fetchFolders(drive, "root", ++loadRequest.current);
  });

  useEffect(() => {
    if (!isOpen) return;
    loadRoot(currentDriveId);
    return () => {
      // Answers of a listing that started before the dialog closed are dropped.
      loadRequest.current += 1;
    };
  }, [isOpen, currentDriveId]);

  // The run waits on this while the conflict question is shown.
  const conflictAnswer = useRef<((choice: ConflictChoice) => void) | null>(null);
  useEffect(
    () => () => {
      // A question still pending when the dialog goes away counts as cancelled.
      conflictAnswer.current?.("cancel");
    },
    [],
  );

  const items =
    sourceItems !== undefined && sourceItems.length > 0
      ? sourceItems
      : sourceItem
        ? [sourceItem]
        : [];
  const current = trail[trail.length - 1] ?? ROOT_CRUMB;
  const destination = selected ?? current;

  function showTrail(next: FolderCrumb[]) {
    const last = next[next.length - 1] ?? ROOT_CRUMB;
    setTrail(next);
    load(driveId, last.id);
  }

  function askConflict(fileName: string, destinationName: string): Promise<ConflictChoice> {
    return new Promise((resolve) => {
      conflictAnswer.current = resolve;
      setConflict({ fileName, destinationName });
    });
  }

  function answerConflict(choice: ConflictChoice) {
    const answer = conflictAnswer.current;
    conflictAnswer.current = null;
    setConflict(null);
    answer?.(choice);
  }

  async function moveHere() {
    if (moving || items.length === 0 || driveId === "") return;
    if (items.some((item) => item.id === destination.id)) {
      notifications.addNotification(
        "Ação inválida",
        "Você não pode mover um item para dentro dele mesmo.",
        "warning",
      );
      return;
    }
    setMoving(true);
    try {
      const tally = await moveItems({
        graph,
        driveId,
        items,
        targetId: destination.id,
        destinationName: destination.name,
        askConflict,
        notify: (title, description, type) => {
          notifications.addNotification(title, description, type);
        },
      });
      const summary = moveSummary(tally);
      notifications.addNotification(summary.title, summary.description, summary.type);
      setMoving(false);
      onClose();
      if (tally.moved > 0) onSuccess?.();
    } catch {
      setMoving(false);
      notifications.addNotification(
        "Erro ao mover",
        "Não foi possível mover o item. Verifique as permissões.",
        "error",
      );
    }
  }

  const title =
    items.length === 1 ? `Mover "${items[0]?.name ?? ""}"` : `Mover ${items.length} itens`;

  return (
    <>
      <Modal
        open={isOpen}
        onOpenChange={(open) => {
          if (!open && !moving) onClose();
        }}
      >
        <ModalContent className="move-dialog">
          <ModalHeader>
            <ModalTitle>{title}</ModalTitle>
            <ModalDescription>Escolha o destino para o item selecionado.</ModalDescription>
          </ModalHeader>
          <nav className="move-dialog-nav" aria-label="Pastas">
            <Button
              variant="ghost"
              size="icon"
              title="Voltar"
              aria-label="Voltar"
              disabled={trail.length <= 1}
              onClick={() => {
                showTrail(trail.slice(0, -1));
              }}
            >
              <ArrowLeft aria-hidden="true" size={16} />
            </Button>
            <ol className="move-dialog-trail">
              {trail.map((crumb, index) => (
                <Fragment key={`${index}-${crumb.id}`}>
                  {index > 0 && (
                    <li aria-hidden="true" className="move-dialog-chevron">
                      <ChevronRight size={14} />
                    </li>
                  )}
                  <li>
                    <button
                      type="button"
                      className="move-dialog-crumb"
                      aria-label={index === 0 ? ROOT_CRUMB.name : undefined}
                      aria-current={index === trail.length - 1 ? "location" : undefined}
                      onClick={() => {
                        showTrail(trail.slice(0, index + 1));
                      }}
                    >
                      {index === 0 ? <House aria-hidden="true" size={14} /> : crumb.name}
                    </button>
                  </li>
                </Fragment>
              ))}
            </ol>
          </nav>
          <div className="move-dialog-folders">
            {loading ? (
              <p className="move-dialog-state">Carregando pastas...</p>
            ) : folders.length === 0 ? (
              <p className="move-dialog-state">Esta pasta está vazia de subpastas.</p>
            ) : (
              <ul role="listbox" aria-label="Subpastas">
                {folders.map((folder) => (
                  <li
                    key={folder.id}
                    role="option"
                    aria-selected={selected?.id === folder.id}
                    className="move-dialog-folder"
                    onClick={() => {
                      setSelected(folder);
                    }}
                    onDoubleClick={() => {
                      showTrail([...trail, folder]);
                    }}
                  >
                    <Folder aria-hidden="true" size={16} className="move-dialog-folder-icon" />
                    <span>{folder.name}</span>
                  </li>
                ))}
              </ul>
            )}
          </div>
          <ModalFooter>
            <p className="move-dialog-destination">{`Destino: ${destination.name}`}</p>
            <Button variant="outline" disabled={moving} onClick={onClose}>
              Cancelar
            </Button>
            <Button
              disabled={loading || moving}
              onClick={() => {
                void moveHere();
              }}
            >
              {moving && <Loader2 className="spin" aria-hidden="true" size={14} />}
              Mover aqui
            </Button>
          </ModalFooter>
        </ModalContent>
      </Modal>
      <ConflictDialog
        isOpen={conflict !== null}
        fileName={conflict?.fileName ?? ""}
        destinationName={conflict?.destinationName}
        message="Escolha como resolver o conflito ao mover."
        dialogId={MOVE_CONFLICT_DIALOG_ID}
        contentClassName={RAISED_DIALOG_CLASS}
        onChoose={answerConflict}
      />
    </>
  );
}
