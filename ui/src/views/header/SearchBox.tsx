// The header's search field, its clear button and the scope and file-type panel.
import { Funnel, Search, X } from "lucide-react";
import {
  DEFAULT_FILTER,
  DEFAULT_SCOPE,
  FILE_TYPE_FILTERS,
  SEARCH_SCOPES,
  filtersChanged,
} from "./searchOptions";

export interface SearchBoxProps {
  query: string;
  onQueryChange: (text: string) => void;
  scope: string;
  onScopeChange: (scope: string) => void;
  type: string;
  onTypeChange: (type: string) => void;
  panelOpen: boolean;
  onTogglePanel: () => void;
  /** A press in the search field, which stays above the layer that closes the open panels. */
  onFieldPress: () => void;
}

function Choices({
  heading,
  options,
  current,
  onChoose,
}: {
  heading: string;
  options: readonly { value: string; label: string }[];
  current: string;
  onChoose: (value: string) => void;
}) {
  return (
    <section className="search-filter-group" aria-label={heading}>
      <h3>{heading}</h3>
      <div className="search-filter-choices">
        {options.map((option) => (
          <button
            key={option.value}
            type="button"
            aria-pressed={option.value === current}
            onClick={() => {
              onChoose(option.value);
            }}
          >
            {option.label}
          </button>
        ))}
      </div>
    </section>
  );
}

export function SearchBox({
  query,
  onQueryChange,
  scope,
  onScopeChange,
  type,
  onTypeChange,
  panelOpen,
  onTogglePanel,
  onFieldPress,
}: SearchBoxProps) {
  const changed = filtersChanged(scope, type);
  return (
    <div className="header-search-area">
      <div className="header-search-box">
        <Search aria-hidden="true" size={16} />
        <input
          type="search"
          aria-label="Pesquisar"
          placeholder="Pesquisar..."
          value={query}
          onPointerDown={onFieldPress}
          onChange={(e) => {
            onQueryChange(e.target.value);
          }}
        />
        {query !== "" && (
          <button
            type="button"
            className="header-icon-button"
            title="Limpar pesquisa"
            aria-label="Limpar pesquisa"
            onClick={() => {
              onQueryChange("");
            }}
          >
            <X aria-hidden="true" size={14} />
          </button>
        )}
        <button
          type="button"
          className="header-icon-button search-filter-toggle"
          aria-label="Filtros"
          aria-expanded={panelOpen}
          data-active={panelOpen || changed}
          onClick={onTogglePanel}
        >
          <Funnel aria-hidden="true" size={16} />
          {changed && <span className="header-dot" data-testid="filter-dot" aria-hidden="true" />}
        </button>
      </div>
      {panelOpen && (
        <div className="search-filter-panel" role="group" aria-label="Filtros">
          {changed && (
            <button
              type="button"
              className="search-filter-reset"
              onClick={() => {
                onScopeChange(DEFAULT_SCOPE);
                onTypeChange(DEFAULT_FILTER);
              }}
            >
              Limpar filtros
            </button>
          )}
          <Choices
            heading="Escopo da Pesquisa"
            options={SEARCH_SCOPES}
            current={scope}
            onChoose={onScopeChange}
          />
          <Choices
            heading="Tipo de Arquivo"
            options={FILE_TYPE_FILTERS}
            current={type}
            onChoose={onTypeChange}
          />
        </div>
      )}
    </div>
  );
}
