// The "⋯" menu of one recycle-bin row; its one action restores the entry.
import { RotateCcw } from "lucide-react";
import { useEffect, useRef, useState } from "react";

export interface RowMenuProps {
  restoring: boolean;
  onRestore: () => void;
}

export function RowMenu({ restoring, onRestore }: RowMenuProps) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  // A press anywhere else or Escape closes it, as menus do.
  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!(event.target instanceof Node) || root.current?.contains(event.target) !== true) {
        setOpen(false);
      }
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  return (
    <div className="recycle-menu" ref={root}>
      <button
        type="button"
        className="recycle-menu-button"
        aria-label="Ações"
        title="Ações"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => {
          setOpen((was) => !was);
        }}
      >
        ⋯
      </button>
      {open && (
        <div className="recycle-menu-list" role="menu">
          <button
            type="button"
            role="menuitem"
            disabled={restoring}
            onClick={() => {
              setOpen(false);
              onRestore();
            }}
          >
            <RotateCcw aria-hidden="true" size={14} />
            Restaurar
          </button>
        </div>
      )}
    </div>
  );
}
