// The floating bar of the library browser's selection: what is selected and
// the operations on all of it at once. The browser hands it one handler per button.
import {
  Archive,
  Download,
  ExternalLink,
  FileArchive,
  FolderInput,
  HardDriveDownload,
  Link2,
  MonitorUp,
  Trash2,
  X,
} from "lucide-react";
import { useLayoutEffect, useRef, type PointerEvent, type ReactNode, type RefObject } from "react";
import "./selection.css";

/**
 * The room the bar takes at the window's foot while it shows (its height, its 16 px from the
 * edge and a gap above it), as this property of the page's root: the sidebar's foot entry and
 * the list keep that much clear, so neither "Lixeira" nor the last row lies under the bar.
 */
export const SELECTION_BAR_ROOM = "--selection-bar-room";
const EDGE_OFFSET_PX = 16;
const GAP_PX = 8;

function useRoomKept(bar: RefObject<HTMLDivElement | null>, shown: boolean): void {
  useLayoutEffect(() => {
    const element = bar.current;
    if (!shown || element === null) return;
    const root = document.documentElement;
    const keep = () => {
      const room = Math.ceil(element.getBoundingClientRect().height) + EDGE_OFFSET_PX + GAP_PX;
      root.style.setProperty(SELECTION_BAR_ROOM, `${String(room)}px`);
    };
    keep();
    // The bar grows when its buttons wrap in a narrow window.
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(keep);
    observer?.observe(element);
    return () => {
      observer?.disconnect();
      root.style.removeProperty(SELECTION_BAR_ROOM);
    };
  }, [bar, shown]);
}

export interface SelectionBarProps {
  selectedCount: number;
  /** The selected entries in selection order. */
  selectedItems: readonly { id: string; name: string }[];
  onClearSelection: () => void;
  onOpenInApp: () => void;
  onOpenInWeb: () => void;
  onDownload: () => void;
  onDelete: () => void;
  /** Left out when not given. */
  onMoveTo?: () => void;
  /** Left out when not given. */
  onCopyLink?: () => void;
  /** The drag-out starts on the press itself; left out when not given. */
  onExternalDragPointerDown?: (event: PointerEvent) => void;
  /** Left out when not given. */
  onZip?: () => void;
  /** Left out when not given. */
  onZipToSharePoint?: () => void;
  /** The drag-out hint is showing: the drag button pulses. */
  coachActive?: boolean;
}

function BarButton({
  label,
  onClick,
  onPointerDown,
  danger = false,
  highlight = false,
  pulse = false,
  children,
}: {
  label: string;
  onClick?: () => void;
  onPointerDown?: (event: PointerEvent) => void;
  danger?: boolean;
  highlight?: boolean;
  pulse?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="selection-bar-button"
      data-danger={danger}
      data-highlight={highlight}
      data-pulse={pulse}
      aria-label={label}
      title={label}
      onClick={onClick}
      onPointerDown={onPointerDown}
    >
      {children}
    </button>
  );
}

export function SelectionBar(props: SelectionBarProps) {
  const { selectedCount, selectedItems } = props;
  const bar = useRef<HTMLDivElement>(null);
  useRoomKept(bar, selectedCount > 0);
  if (selectedCount <= 0) return null;
  const names = selectedItems
    .slice(0, 2)
    .map((item) => item.name)
    .join(", ");
  const others = selectedItems.length - 2;
  return (
    <div className="selection-bar" role="toolbar" aria-label="Seleção" ref={bar}>
      <div className="selection-bar-summary">
        <strong>
          {selectedCount} {selectedCount === 1 ? "selecionado" : "selecionados"}
        </strong>
        <span className="selection-bar-names" title={names}>
          {names}
          {others > 0 && ` +${String(others)} outros`}
        </span>
      </div>
      <div className="selection-bar-buttons">
        {props.onExternalDragPointerDown !== undefined && (
          <BarButton
            label={selectedCount > 1 ? "Arrastar para fora (múltiplos)" : "Arrastar para fora"}
            onPointerDown={props.onExternalDragPointerDown}
            highlight
            pulse={props.coachActive === true}
          >
            <HardDriveDownload size={16} aria-hidden />
          </BarButton>
        )}
        {props.onMoveTo !== undefined && (
          <BarButton label="Mover para..." onClick={props.onMoveTo}>
            <FolderInput size={16} aria-hidden />
          </BarButton>
        )}
        {props.onZip !== undefined && (
          <BarButton label="Exportar como ZIP" onClick={props.onZip}>
            <FileArchive size={16} aria-hidden />
          </BarButton>
        )}
        {props.onZipToSharePoint !== undefined && (
          <BarButton label="Compactar no SharePoint" onClick={props.onZipToSharePoint}>
            <Archive size={16} aria-hidden />
          </BarButton>
        )}
        {props.onCopyLink !== undefined && (
          <BarButton label="Copiar link" onClick={props.onCopyLink}>
            <Link2 size={16} aria-hidden />
          </BarButton>
        )}
        <BarButton label="Abrir no App" onClick={props.onOpenInApp}>
          <MonitorUp size={16} aria-hidden />
        </BarButton>
        <BarButton label="Abrir na Web" onClick={props.onOpenInWeb}>
          <ExternalLink size={16} aria-hidden />
        </BarButton>
        <BarButton label="Baixar" onClick={props.onDownload}>
          <Download size={16} aria-hidden />
        </BarButton>
        <BarButton label="Excluir" onClick={props.onDelete} danger>
          <Trash2 size={16} aria-hidden />
        </BarButton>
        <BarButton label="Limpar seleção" onClick={props.onClearSelection}>
          <X size={16} aria-hidden />
        </BarButton>
      </div>
    </div>
  );
}
