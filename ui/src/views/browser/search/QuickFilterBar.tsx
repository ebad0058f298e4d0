// The quick filter over the open folder's entries: a name text, the kind of
// entry and the "Recentes primeiro" order.
import { X } from "lucide-react";
import type { KeyboardEvent, RefObject } from "react";
import type { QuickFilter, QuickKind } from "./search";

const KINDS: readonly { value: QuickKind; label: string }[] = [
  { value: "all", label: "Todos" },
  { value: "files", label: "Arquivos" },
  { value: "folders", label: "Pastas" },
];

export const QUICK_FILTER_PLACEHOLDER = "Pesquisar nesta pasta (nome + extensão)";

export function QuickFilterBar({
  filter,
  onChange,
  onClose,
  inputRef,
}: {
  filter: QuickFilter;
  onChange: (change: Partial<QuickFilter>) => void;
  onClose: () => void;
  inputRef: RefObject<HTMLInputElement | null>;
}) {
  return (
    <div className="quick-filter" role="search" aria-label="Filtro rápido">
      <input
        ref={inputRef}
        type="text"
        className="quick-filter-text"
        placeholder={QUICK_FILTER_PLACEHOLDER}
        aria-label={QUICK_FILTER_PLACEHOLDER}
        value={filter.text}
        onChange={(event) => {
          onChange({ text: event.target.value });
        }}
        onKeyDown={(event: KeyboardEvent) => {
          if (event.key !== "Escape") return;
          event.preventDefault();
          event.stopPropagation();
          onClose();
        }}
      />
      <select
        className="quick-filter-kind"
        aria-label="Filtrar por tipo"
        title="Filtrar por tipo"
        value={filter.kind}
        onChange={(event) => {
          onChange({ kind: event.target.value as QuickKind });
        }}
      >
        {KINDS.map((kind) => (
          <option key={kind.value} value={kind.value}>
            {kind.label}
          </option>
        ))}
      </select>
      <label className="quick-filter-recent">
        <input
          type="checkbox"
          checked={filter.recentFirst}
          onChange={(event) => {
            onChange({ recentFirst: event.target.checked });
          }}
        />
        Recentes primeiro
      </label>
      <button
        type="button"
        className="quick-filter-close"
        aria-label="Fechar (Esc)"
        title="Fechar (Esc)"
        onClick={onClose}
      >
        <X size={14} aria-hidden />
        Esc
      </button>
    </div>
  );
}
