// The overlay that shows one library item without leaving the browser: images
// in a gallery with arrows and keys, PDF files from their content, other files
// through the Graph preview service, else the thumbnail or a placeholder.
import { ChevronLeft, ChevronRight, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Button } from "../../components/ui/button";
import { useWindowEvent } from "../../hooks/useWindowEvent";
import type { DriveSummary, LibraryEntry } from "../../lib/graph";
import {
  galleryPosition,
  isImageEntry,
  isPdfEntry,
  placeholderLabel,
  previewFrameName,
  thumbnailAddress,
  type PreviewTarget,
} from "../../lib/preview";
import { isFolderEntry } from "../../lib/items";
import { useBrivantaActions } from "../../services/actions";
import { openWebAddress } from "../../services/clipboard";
import { useGraphClient } from "../../services/graph";
import { logFailure } from "../../services/log";
import { useImageAddress, usePdfAddress, usePreviewTarget } from "./loaders";
import { ThumbnailViewer } from "./ThumbnailViewer";
import "./preview.css";

export interface DocumentPreviewProps {
  document: LibraryEntry | null;
  library: DriveSummary;
  imageItems?: readonly LibraryEntry[];
  onNavigateImage?: (entry: LibraryEntry) => void;
  onClose: () => void;
}

const KIND_NAMES: Readonly<Record<string, string>> = {
  document: "Documento",
  image: "Imagem",
  folder: "Pasta",
  file: "Arquivo",
};

export function DocumentPreview(props: DocumentPreviewProps) {
  if (props.document === null) return null;
  return <OpenPreview {...props} document={props.document} />;
}

function Placeholder({ name }: { name: string }) {
  return (
    <div className="preview-placeholder">
      <div className="preview-placeholder-box">{placeholderLabel(name)}</div>
      <p>Pré-visualização não carregada.</p>
    </div>
  );
}

function ThumbnailOrPlaceholder({ document }: { document: LibraryEntry }) {
  const thumbnail = thumbnailAddress(document.thumbnails);
  return thumbnail === undefined ? (
    <Placeholder name={document.name} />
  ) : (
    <ThumbnailViewer address={thumbnail} name={document.name} />
  );
}

function UnavailablePanel({ document, reason }: { document: LibraryEntry; reason: string }) {
  const thumbnail = thumbnailAddress(document.thumbnails);
  const webUrl = document.webUrl;
  return (
    <div className="preview-unavailable" role="status">
      {thumbnail === undefined ? (
        <div className="preview-unavailable-box">?</div>
      ) : (
        <img className="preview-unavailable-thumb" src={thumbnail} alt="" />
      )}
      <p>Pré-visualização indisponível.</p>
      <p className="preview-reason">{reason}</p>
      {webUrl !== undefined && (
        <Button
          variant="outline"
          onClick={() => {
            void openWebAddress(webUrl);
          }}
        >
          Abrir no SharePoint
        </Button>
      )}
    </div>
  );
}

/** The Graph preview in a frame: its address, or a form posted into the frame by name. */
function PreviewFrame({ target, title }: { target: PreviewTarget; title: string }) {
  const [name] = useState(() => previewFrameName());
  const form = useRef<HTMLFormElement>(null);
  useEffect(() => {
    if (target.method === "post") form.current?.submit();
  }, [target]);
  return (
    <div className="preview-frame-box">
      <iframe
        className="preview-frame"
        name={name}
        title={title}
        src={target.method === "get" ? target.address : undefined}
        referrerPolicy="no-referrer"
      />
      {target.method === "post" && (
        <form ref={form} method="POST" action={target.address} target={name} hidden>
          {target.parameters.map(([key, value]) => (
            <input key={key} type="hidden" name={key} value={value} />
          ))}
        </form>
      )}
    </div>
  );
}

function PdfFrame({ document, drive }: { document: LibraryEntry; drive: string }) {
  const graph = useGraphClient();
  const pdf = usePdfAddress(graph, document, drive);
  if (pdf.loading) return <p className="preview-loading">Carregando PDF…</p>;
  if (pdf.address === undefined) return <ThumbnailOrPlaceholder document={document} />;
  return <iframe className="preview-pdf" title={document.name} src={pdf.address} />;
}

function GraphPreviewArea({ document, drive }: { document: LibraryEntry; drive: string }) {
  const graph = useGraphClient();
  const preview = usePreviewTarget(graph, document, drive);
  if (preview.state === "loading") {
    return <p className="preview-loading">Carregando pré-visualização…</p>;
  }
  if (preview.state === "unavailable") {
    return <UnavailablePanel document={document} reason={preview.reason} />;
  }
  return <PreviewFrame target={preview.target} title={document.name} />;
}

function modifiedLine(document: LibraryEntry): string {
  return document.modified === "" ? " " : `Modificado ${document.modified}`;
}

function Arrow({
  side,
  target,
  onGo,
}: {
  side: "left" | "right";
  target: LibraryEntry | undefined;
  onGo: (entry: LibraryEntry | undefined) => void;
}) {
  const left = side === "left";
  return (
    <button
      type="button"
      className={`preview-arrow preview-arrow-${side}`}
      aria-label={left ? "Imagem anterior" : "Próxima imagem"}
      title={left ? "Anterior" : "Próxima"}
      disabled={target === undefined}
      onClick={() => {
        onGo(target);
      }}
    >
      {left ? <ChevronLeft aria-hidden /> : <ChevronRight aria-hidden />}
    </button>
  );
}

function CloseButton({ onClose }: { onClose: () => void }) {
  return (
    <button
      type="button"
      className="preview-close"
      aria-label="Fechar"
      title="Fechar"
      onClick={onClose}
    >
      <X size={18} aria-hidden />
    </button>
  );
}

/**
 * The picture at the first of `addresses` that the engine can show: one it cannot load or decode
 * (a damaged file, a format it does not read) gives way to the next, and the last to the
 * placeholder.
 */
function ImageOrFallback({ addresses, name }: { addresses: readonly string[]; name: string }) {
  const [failed, setFailed] = useState(0);
  const shown = addresses[failed];
  if (shown === undefined) return <Placeholder name={name} />;
  return (
    <img
      className="preview-image"
      src={shown}
      alt={name}
      onError={() => {
        // Idempotent: the error of this address moves past it, never past the next one.
        setFailed(failed + 1);
      }}
    />
  );
}

function ImageCard({
  document,
  drive,
  imageItems,
  onNavigateImage,
  onClose,
}: {
  document: LibraryEntry;
  drive: string;
  imageItems: readonly LibraryEntry[] | undefined;
  onNavigateImage: ((entry: LibraryEntry) => void) | undefined;
  onClose: () => void;
}) {
  const graph = useGraphClient();
  const image = useImageAddress(graph, document, drive);
  const count = imageItems?.length ?? 0;
  const position = galleryPosition(document, imageItems);
  const previous = position > 0 ? imageItems?.[position - 1] : undefined;
  const next = position >= 0 && position < count - 1 ? imageItems?.[position + 1] : undefined;
  const go = (entry: LibraryEntry | undefined) => {
    if (entry !== undefined) onNavigateImage?.(entry);
  };

  useWindowEvent("keydown", (event) => {
    if (event.key === "Escape") {
      onClose();
    } else if (event.key === "ArrowLeft" && previous !== undefined) {
      event.preventDefault();
      go(previous);
    } else if (event.key === "ArrowRight" && next !== undefined) {
      event.preventDefault();
      go(next);
    }
  });

  const addresses = [image.address, thumbnailAddress(document.thumbnails)].filter(
    (address, at, all): address is string => address !== undefined && all.indexOf(address) === at,
  );
  const body = image.loading ? (
    <p className="preview-loading">Carregando imagem…</p>
  ) : (
    <ImageOrFallback
      key={`${document.id} ${addresses.join(" ")}`}
      addresses={addresses}
      name={document.name}
    />
  );

  return (
    <div
      className="preview-card preview-card-image"
      role="dialog"
      aria-modal
      aria-label={document.name}
    >
      <header className="preview-header">
        <div className="preview-heading">
          <h2 title={document.name}>{document.name}</h2>
          <p>
            {count > 1 && position >= 0
              ? `${String(position + 1)} de ${String(count)}`
              : modifiedLine(document)}
          </p>
        </div>
        <CloseButton onClose={onClose} />
      </header>
      <div className="preview-image-body">
        {count > 1 && <Arrow side="left" target={previous} onGo={go} />}
        {body}
        {count > 1 && <Arrow side="right" target={next} onGo={go} />}
      </div>
    </div>
  );
}

function DocumentCard({
  document,
  library,
  drive,
  onClose,
}: {
  document: LibraryEntry;
  library: DriveSummary;
  drive: string;
  onClose: () => void;
}) {
  const actions = useBrivantaActions();
  const run = (action: "openInApp" | "openInWeb") => {
    actions.documents[action]({ library, document }).catch((error: unknown) => {
      logFailure(`Ação de documento falhou (${action})`, error);
    });
  };
  let area;
  if (isFolderEntry(document)) area = <ThumbnailOrPlaceholder document={document} />;
  else if (isPdfEntry(document))
    area = <PdfFrame key={document.id} document={document} drive={drive} />;
  else area = <GraphPreviewArea key={document.id} document={document} drive={drive} />;

  return (
    <div
      className="preview-card preview-card-document"
      role="dialog"
      aria-modal
      aria-label={document.name}
    >
      <header className="preview-header">
        <div className="preview-heading">
          <h2 title={document.name}>{document.name}</h2>
          <p>{`Modificado ${document.modified}`}</p>
        </div>
        <CloseButton onClose={onClose} />
      </header>
      <div className="preview-document-body">
        <div className="preview-area">{area}</div>
        <aside className="preview-details">
          <h3>Detalhes</h3>
          <dl>
            <dt>Tipo</dt>
            <dd>{KIND_NAMES[document.kind] ?? "Arquivo"}</dd>
            <dt>Tamanho</dt>
            <dd>{document.size}</dd>
            <dt>Modificado</dt>
            <dd>{document.modified}</dd>
          </dl>
          <h3>Ações rápidas</h3>
          <div className="preview-actions">
            <Button
              size="sm"
              onClick={() => {
                run("openInApp");
              }}
            >
              Abrir no App
            </Button>
            <Button
              size="sm"
              variant="outline"
              onClick={() => {
                run("openInWeb");
              }}
            >
              Abrir na Web
            </Button>
          </div>
          <h3>Links</h3>
          <dl>
            <dt>SharePoint</dt>
            <dd className="preview-link">{document.webUrl ?? "Não disponível"}</dd>
            <dt>Drive ID</dt>
            <dd className="preview-link">{drive === "" ? "Não disponível" : drive}</dd>
          </dl>
        </aside>
      </div>
    </div>
  );
}

function OpenPreview({
  document,
  library,
  imageItems,
  onNavigateImage,
  onClose,
}: DocumentPreviewProps & { document: LibraryEntry }) {
  const drive = document.driveId !== "" ? document.driveId : library.id;
  const image = isImageEntry(document) && !isFolderEntry(document);

  // Escape closes the document form too; the image form handles its own keys.
  useWindowEvent("keydown", (event) => {
    if (!image && event.key === "Escape") onClose();
  });

  return (
    <div className="preview-overlay">
      <div className="preview-dim" data-testid="preview-dim" onClick={onClose} aria-hidden />
      {image ? (
        <ImageCard
          key={document.id}
          document={document}
          drive={drive}
          imageItems={imageItems}
          onNavigateImage={onNavigateImage}
          onClose={onClose}
        />
      ) : (
        <DocumentCard document={document} library={library} drive={drive} onClose={onClose} />
      )}
    </div>
  );
}
