// The stored versions of one file: the list, a view of any version and the
// restore of a version as a new file beside the document (never over it).
import { History, Loader2, RefreshCw } from "lucide-react";
import { useEffect, useEffectEvent, useRef, useState } from "react";
import { Button } from "../../components/ui/button";
import {
  Modal,
  ModalContent,
  ModalDescription,
  ModalFooter,
  ModalHeader,
  ModalName,
  ModalTitle,
} from "../../components/ui/modal";
import { config } from "../../config";
import { versionCopyName, type LibraryEntry, type VersionEntry } from "../../lib/graph";
import { extensionOf, isFrameableAddress, retyped } from "../../lib/preview";
import { isOfficeExtension, restoredText, restoreFailureReason } from "../../lib/versions";
import { useGraphClient } from "../../services/graph";
import { useNotifications } from "../../services/notifications";
import "./versions.css";

export interface VersionHistoryDialogProps {
  isOpen: boolean;
  onClose: () => void;
  document: LibraryEntry | null;
  onRestored?: () => void;
}

export const CURRENT_PREVIEW_NOTICE = "A pré-visualização mostra a versão atual.";

const CURRENT_VERSION_MARKS = [
  "content of the current version",
  "current version",
  "versão atual",
  "versao atual",
];

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : "";
}

function isAboutCurrentVersion(error: unknown): boolean {
  const message = messageOf(error).toLowerCase();
  return CURRENT_VERSION_MARKS.some((mark) => message.includes(mark));
}

interface View {
  version: VersionEntry;
  loading: boolean;
  error?: string;
  address?: string;
  /** The Graph preview of the item stands in for the version. */
  currentPreview?: boolean;
}

export function VersionHistoryDialog({
  isOpen,
  onClose,
  document,
  onRestored,
}: VersionHistoryDialogProps) {
  const graph = useGraphClient();
  const { addNotification } = useNotifications();
  const driveId = document?.driveId ?? "";
  const itemId = document?.id ?? "";
  const active = isOpen && document !== null && driveId !== "" && itemId !== "";

  const [versions, setVersions] = useState<VersionEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<VersionEntry | null>(null);
  const [restoring, setRestoring] = useState<string | null>(null);
  const [view, setView] = useState<View | null>(null);
  const objectAddress = useRef<string | null>(null);
  const request = useRef(0);
  // Each "Visualizar" is one request; closing the view, or the dialog, ends it. A reply applies
  // only while its request is still the view asked for.
  const viewRequest = useRef(0);
  const endView = () => {
    viewRequest.current += 1;
    return viewRequest.current;
  };
  // Each opening of the dialog: a restore that ends after it was closed changes nothing of the
  // next opening.
  const opening = useRef(0);

  const releaseAddress = () => {
    if (objectAddress.current !== null) URL.revokeObjectURL(objectAddress.current);
    objectAddress.current = null;
  };

  // Each activation (or another document) starts from a clean state; leaving clears it.
  const activeKey = active ? `${driveId}:${itemId}` : null;
  const [shownKey, setShownKey] = useState<string | null>(null);
  if (shownKey !== activeKey) {
    setShownKey(activeKey);
    setVersions([]);
    setListError(null);
    setConfirming(null);
    setRestoring(null);
    setView(null);
    setLoading(activeKey !== null);
  }

  // Only the newest listing counts; every state change here comes after its answer.
  async function fetchList(mine: number) {
    try {
      const list = await graph.listItemVersions(driveId, itemId);
      if (mine !== request.current) return;
      setVersions(list);
    } catch (error) {
      if (mine !== request.current) return;
      console.error("Falha ao buscar versões", error);
      setVersions([]);
      setListError(messageOf(error) || "Não foi possível carregar o histórico de versões.");
    }
    setLoading(false);
  }

  const load = () => {
    setLoading(true);
    setListError(null);
    request.current += 1;
    void fetchList(request.current);
  };

  const loadFirst = useEffectEvent(() => {
    request.current += 1;
    void fetchList(request.current);
  });
  useEffect(() => {
    if (activeKey === null) return;
    loadFirst();
    return () => {
      // Replies still on their way are dropped; the view's object address goes.
      request.current += 1;
      opening.current += 1;
      endView();
      releaseAddress();
    };
  }, [activeKey]);

  const showBlob = (version: VersionEntry, blob: Blob) => {
    releaseAddress();
    const address = URL.createObjectURL(retyped(blob));
    objectAddress.current = address;
    setView({ version, loading: false, address });
  };

  const viewVersion = async (version: VersionEntry) => {
    if (document === null) return;
    const mine = endView();
    const asked = () => mine === viewRequest.current;
    // A late reply changes nothing shown, and a late blob gets no object address.
    const show = (next: View) => {
      if (asked()) setView(next);
    };
    const showContent = (blob: Blob) => {
      if (asked()) showBlob(version, blob);
    };
    releaseAddress();
    setView({ version, loading: true });
    try {
      if (isOfficeExtension(extensionOf(document.name))) {
        const reply = (await graph.getItemPreview(driveId, itemId)) as { getUrl?: unknown };
        const address = typeof reply.getUrl === "string" ? reply.getUrl : undefined;
        if (address === undefined) {
          show({
            version,
            loading: false,
            error: "Pré-visualização indisponível para este arquivo.",
          });
        } else if (!isFrameableAddress(address, config.previewFrameSources)) {
          show({
            version,
            loading: false,
            error: "O endereço da pré-visualização não é de um serviço permitido.",
          });
        } else {
          show({ version, loading: false, address, currentPreview: true });
        }
        return;
      }
      try {
        showContent(await graph.getItemVersionContentBlob(driveId, itemId, version.id));
      } catch (error) {
        if (!isAboutCurrentVersion(error)) throw error;
        if (!asked()) return;
        showContent(await graph.getItemContentBlob(driveId, itemId));
      }
    } catch (error) {
      if (!asked()) return;
      console.error("Falha ao visualizar versão", error);
      setView({
        version,
        loading: false,
        error: messageOf(error) || "Não foi possível abrir a visualização desta versão.",
      });
    }
  };

  const closeView = () => {
    endView();
    setView(null);
    releaseAddress();
  };

  const restore = async (version: VersionEntry) => {
    if (document === null) return;
    const openedAs = opening.current;
    const stillOpen = () => openedAs === opening.current;
    setRestoring(version.id);
    try {
      const options: { parentId?: string; originalName?: string; mimeType?: string } = {
        originalName: document.name,
      };
      if (document.parentId !== undefined) options.parentId = document.parentId;
      if (document.mimeType !== undefined) options.mimeType = document.mimeType;
      const result = await graph.restoreItemVersionAsNewDocument(driveId, itemId, version, options);
      addNotification(
        "Versão restaurada",
        restoredText(result.method, version.id, result.name),
        "success",
      );
      onRestored?.();
      if (stillOpen()) load();
    } catch (error) {
      console.error("Falha ao restaurar versão", error);
      addNotification(
        "Falha ao restaurar versão",
        restoreFailureReason(error, version.id),
        "error",
      );
    } finally {
      if (stillOpen()) {
        setRestoring((current) => (current === version.id ? null : current));
        setConfirming(null);
      }
    }
  };

  const name = document?.name ?? "";
  let body;
  if (!active)
    body = <p className="versions-state">Não foi possível carregar versões: item sem driveId.</p>;
  else if (loading) body = <p className="versions-state">Carregando versões...</p>;
  else if (listError !== null)
    body = (
      <p className="versions-state" role="alert">
        {listError}
      </p>
    );
  else if (versions.length === 0) {
    body = <p className="versions-state">Nenhuma versão anterior encontrada para este arquivo.</p>;
  } else {
    body = (
      <ul className="versions-list">
        {versions.map((version) => (
          <li key={version.id} className="version-card">
            <div>
              <strong>{`Versão ${version.id}`}</strong>
              <p>{`Modificado: ${version.modified}`}</p>
              <p>{`Por: ${version.modifiedBy !== undefined && version.modifiedBy !== "" ? version.modifiedBy : "—"}`}</p>
              <p>{`Tamanho: ${version.size}`}</p>
            </div>
            <div className="version-buttons">
              <Button
                size="sm"
                variant="outline"
                disabled={restoring === version.id || loading}
                onClick={() => void viewVersion(version)}
              >
                Visualizar
              </Button>
              <Button
                size="sm"
                disabled={restoring !== null}
                onClick={() => {
                  setConfirming(version);
                }}
              >
                Restaurar
              </Button>
            </div>
          </li>
        ))}
      </ul>
    );
  }

  const newName = confirming === null ? "" : versionCopyName(name, confirming.id).name;

  return (
    <>
      <Modal
        open={isOpen}
        onOpenChange={(open) => {
          if (!open && restoring === null) onClose();
        }}
      >
        <ModalContent className="versions-dialog" hideClose>
          <ModalHeader>
            <ModalTitle className="versions-title">
              <History size={18} aria-hidden />
              <ModalName
                text={name === "" ? "Histórico de versões" : `Histórico de versões — ${name}`}
              />
            </ModalTitle>
            <ModalDescription>
              Visualize e restaure versões anteriores salvas no SharePoint.
            </ModalDescription>
          </ModalHeader>
          <div className="versions-bar">
            <ModalName className="versions-address" text={document?.webUrl ?? name} />
            <Button size="sm" variant="outline" disabled={loading || !active} onClick={load}>
              {loading ? (
                <Loader2 size={14} className="spin" aria-hidden />
              ) : (
                <RefreshCw size={14} aria-hidden />
              )}
              Atualizar
            </Button>
          </div>
          <div className="versions-body">{body}</div>
          <ModalFooter>
            <Button variant="outline" disabled={restoring !== null} onClick={onClose}>
              Fechar
            </Button>
          </ModalFooter>
        </ModalContent>
      </Modal>
      <Modal
        open={confirming !== null}
        onOpenChange={(open) => {
          if (!open && restoring === null) setConfirming(null);
        }}
      >
        <ModalContent className="versions-confirm" hideClose>
          <ModalHeader>
            <ModalTitle>Restaurar versão</ModalTitle>
            <ModalDescription>
              A restauração cria um novo arquivo. O documento atual não será substituído.
            </ModalDescription>
          </ModalHeader>
          <dl className="versions-confirm-details">
            <dt>Versão selecionada</dt>
            <dd>{confirming?.id}</dd>
            <dt>Será criado</dt>
            <dd>{newName}</dd>
          </dl>
          {confirming !== null && confirming.id === versions[0]?.id && (
            <div className="versions-warning" role="note">
              <p>Essa já é a versão atual.</p>
              <p>Deseja criar uma cópia mesmo assim?</p>
            </div>
          )}
          <ModalFooter>
            <Button
              variant="outline"
              disabled={restoring !== null}
              onClick={() => {
                setConfirming(null);
              }}
            >
              Cancelar
            </Button>
            <Button
              variant="outline"
              disabled={restoring !== null}
              onClick={() => {
                if (confirming !== null) void viewVersion(confirming);
              }}
            >
              Visualizar
            </Button>
            <Button
              disabled={restoring !== null}
              onClick={() => {
                if (confirming !== null) void restore(confirming);
              }}
            >
              {restoring !== null && <Loader2 size={14} className="spin" aria-hidden />}
              Confirmar
            </Button>
          </ModalFooter>
        </ModalContent>
      </Modal>
      <Modal
        open={view !== null}
        onOpenChange={(open) => {
          if (!open) closeView();
        }}
      >
        <ModalContent className="versions-view" hideClose>
          <ModalHeader>
            <ModalTitle>{`Visualização — Versão ${view?.version.id ?? ""}`}</ModalTitle>
            <ModalDescription>
              <ModalName text={name} />
            </ModalDescription>
          </ModalHeader>
          <div className="versions-view-body">
            {view?.loading === true ? (
              <p className="versions-state">Carregando visualização...</p>
            ) : view?.error !== undefined ? (
              <p className="versions-state" role="alert">
                {view.error}
              </p>
            ) : view?.address !== undefined ? (
              <>
                {view.currentPreview === true && (
                  <p className="versions-notice" role="note">
                    {CURRENT_PREVIEW_NOTICE}
                  </p>
                )}
                <iframe className="versions-frame" title="preview" src={view.address} />
              </>
            ) : (
              <p className="versions-state">Nenhuma visualização disponível.</p>
            )}
          </div>
          <ModalFooter>
            <Button variant="outline" onClick={closeView}>
              Fechar
            </Button>
          </ModalFooter>
        </ModalContent>
      </Modal>
    </>
  );
}
