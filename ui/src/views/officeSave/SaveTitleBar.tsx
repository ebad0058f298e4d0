// The frameless window's own title bar: pressing on the title moves the
// window, a double click or the fill button fills the screen.
import { Maximize2, Minimize2, X } from "lucide-react";

export interface SaveTitleBarProps {
  filled: boolean;
  onStartDragging: () => void;
  onToggleFill: () => void;
  onClose: () => void;
}

export function SaveTitleBar({
  filled,
  onStartDragging,
  onToggleFill,
  onClose,
}: SaveTitleBarProps) {
  return (
    <header className="office-save-titlebar">
      <div
        className="office-save-title"
        data-testid="office-save-title"
        onMouseDown={(event) => {
          if (event.button === 0 && event.detail < 2) onStartDragging();
        }}
        onDoubleClick={onToggleFill}
      >
        <h2>Salvar no Brivanta</h2>
      </div>
      <button
        type="button"
        className="office-save-titlebutton"
        title={filled ? "Restaurar" : "Preencher a tela"}
        aria-label={filled ? "Restaurar" : "Preencher a tela"}
        onClick={onToggleFill}
      >
        {filled ? (
          <Minimize2 size={14} aria-hidden="true" />
        ) : (
          <Maximize2 size={14} aria-hidden="true" />
        )}
      </button>
      <button
        type="button"
        className="office-save-titlebutton"
        title="Fechar"
        aria-label="Fechar"
        onClick={onClose}
      >
        <X size={14} aria-hidden="true" />
      </button>
    </header>
  );
}
