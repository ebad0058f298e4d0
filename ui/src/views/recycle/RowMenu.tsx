// The "⋯" menu of one recycle-bin row, on the UI library's dropdown menu (arrow keys, Home and
// End, typeahead, Escape, the focus back on its button); its one action restores the entry.
// It is not modal: the page behind it keeps its pointer.
import * as Menu from "@radix-ui/react-dropdown-menu";
import { RotateCcw } from "lucide-react";

export interface RowMenuProps {
  restoring: boolean;
  onRestore: () => void;
}

export function RowMenu({ restoring, onRestore }: RowMenuProps) {
  return (
    <div className="recycle-menu">
      <Menu.Root modal={false}>
        <Menu.Trigger asChild>
          <button type="button" className="recycle-menu-button" aria-label="Ações" title="Ações">
            ⋯
          </button>
        </Menu.Trigger>
        <Menu.Content className="recycle-menu-list" align="end" sideOffset={2} loop>
          <Menu.Item asChild disabled={restoring} onSelect={onRestore}>
            <button type="button" disabled={restoring}>
              <RotateCcw aria-hidden="true" size={14} />
              Restaurar
            </button>
          </Menu.Item>
        </Menu.Content>
      </Menu.Root>
    </div>
  );
}
