// The list area's content: the failure with "Tentar novamente", the loading and empty states,
// or the entries as a list or a grid.
import { Button } from "../../../components/ui/button";
import type { ViewMode } from "../../../lib/settings";
import { EntryGrid } from "./EntryGrid";
import { EntryList } from "./EntryList";
import type { ViewProps } from "./entryProps";

export const LOADING = "Carregando itens...";
export const SEARCHING = "Buscando itens...";
const EMPTY_FOLDER = "Nenhum item encontrado nesta pasta.";
const EMPTY_SEARCH = "Nenhum item encontrado para esta busca.";

export interface BrowserContentProps {
  error: string | null;
  /** How many entries the folder or the search gave, before the filters. */
  listed: number;
  busy: boolean;
  /** A Graph search's results are shown. */
  searching: boolean;
  viewMode: ViewMode;
  view: ViewProps;
  /** The list while the folder loads again. */
  dimmed: boolean;
  allSelected: boolean;
  onToggleAll: () => void;
  onRetry: () => void;
  onNewFolder: () => void;
  onUpload: () => void;
}

export function BrowserContent(props: BrowserContentProps) {
  const { error, listed, busy, searching, view } = props;
  if (error !== null && listed === 0) {
    return (
      <div className="browser-state" role="alert">
        <p>{error}</p>
        <Button variant="outline" size="sm" onClick={props.onRetry}>
          Tentar novamente
        </Button>
      </div>
    );
  }
  if (view.entries.length === 0) {
    if (busy) {
      return (
        <div className="browser-state">
          <span className="spinner" aria-hidden />
          <p>{searching ? SEARCHING : LOADING}</p>
        </div>
      );
    }
    if (searching) {
      return (
        <div className="browser-state">
          <p>{EMPTY_SEARCH}</p>
        </div>
      );
    }
    return (
      <div className="browser-state">
        <p>{EMPTY_FOLDER}</p>
        <div className="browser-state-actions">
          <Button size="sm" onClick={props.onNewFolder}>
            Criar pasta
          </Button>
          <Button variant="outline" size="sm" onClick={props.onUpload}>
            Fazer upload
          </Button>
          <Button variant="ghost" size="sm" onClick={props.onRetry}>
            Recarregar
          </Button>
        </div>
      </div>
    );
  }
  return props.viewMode === "grid" ? (
    <EntryGrid {...view} />
  ) : (
    <EntryList
      {...view}
      dimmed={props.dimmed}
      allSelected={props.allSelected}
      onToggleAll={props.onToggleAll}
    />
  );
}
