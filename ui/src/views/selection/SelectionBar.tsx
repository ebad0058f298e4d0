// The floating bar of the library browser's selection: what is selected and
// the operations on all of it at once. The browser hands it one handler per button.
import { Download, ExternalLink, FolderInput, Link2, MonitorUp, Trash2, X } from "lucide-react";
import type { ReactNode } from "react";
import "./selection.css";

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
}

function BarButton({
  label,
  onClick,
  danger = false,
  children,
}: {
  label: string;
  onClick: () => void;
  danger?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="selection-bar-button"
      data-danger={danger}
      aria-label={label}
      title={label}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function SelectionBar(props: SelectionBarProps) {
  const { selectedCount, selectedItems } = props;
  if (selectedCount <= 0) return null;
  const names = selectedItems
    .slice(0, 2)
    .map((item) => item.name)
    .join(", ");
  const others = selectedItems.length - 2;
  return (
    <div className="selection-bar" role="toolbar" aria-label="Seleção">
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
        {props.onMoveTo !== undefined && (
          <BarButton label="Mover para..." onClick={props.onMoveTo}>
            <FolderInput size={16} aria-hidden />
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
