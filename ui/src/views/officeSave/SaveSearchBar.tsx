// The search field with its four scopes.
import { Loader2, Search } from "lucide-react";
import { SEARCH_SCOPES, type SearchScope } from "./rules";

export interface SaveSearchBarProps {
  searchText: string;
  onSearchTextChange: (text: string) => void;
  scope: SearchScope;
  onScopeChange: (scope: SearchScope) => void;
  searching: boolean;
}

export function SaveSearchBar({
  searchText,
  onSearchTextChange,
  scope,
  onScopeChange,
  searching,
}: SaveSearchBarProps) {
  return (
    <div className="office-save-search">
      <label className="office-save-search-field">
        {searching ? (
          <Loader2 className="spin" size={14} aria-label="Buscando" />
        ) : (
          <Search size={14} aria-hidden="true" />
        )}
        <input
          type="search"
          value={searchText}
          placeholder={
            scope === "current" ? "Filtrar pastas..." : "Buscar pastas em todo o escopo..."
          }
          onChange={(event) => {
            onSearchTextChange(event.target.value);
          }}
        />
      </label>
      <div className="office-save-scopes" role="group" aria-label="Escopo da busca">
        {SEARCH_SCOPES.map((entry) => (
          <button
            type="button"
            key={entry.scope}
            title={entry.title}
            aria-pressed={scope === entry.scope}
            onClick={() => {
              onScopeChange(entry.scope);
            }}
          >
            {entry.label}
          </button>
        ))}
      </div>
    </div>
  );
}
