// The browser's two top rows: the library name with its status line and
// main buttons, then back/forward, the trail, the view buttons and the hints.
import { ChevronLeft, ChevronRight, LayoutGrid, List, Plus, RefreshCw, Upload } from "lucide-react";
import { Button } from "../../components/ui/button";
import type { ViewMode } from "../../lib/settings";
import { entryMarkers } from "./drops/dropTargets";
import type { BreadcrumbItem } from "./navigation/history";

export function BrowserHeader({
  libraryName,
  status,
  busy,
  onRefresh,
  onNew,
  onUpload,
}: {
  libraryName: string;
  status: string;
  busy: boolean;
  onRefresh: () => void;
  /** Opens the "Novo" menu below the point given. */
  onNew: (x: number, y: number) => void;
  onUpload: () => void;
}) {
  return (
    <header className="browser-header">
      <div className="browser-title">
        <h2>{libraryName}</h2>
        <p className="browser-status" aria-live="polite">
          {status}
        </p>
      </div>
      <div className="browser-actions">
        <Button variant="outline" size="sm" disabled={busy} onClick={onRefresh}>
          <RefreshCw size={16} className={busy ? "spin" : undefined} aria-hidden />
          Atualizar
        </Button>
        <Button
          size="sm"
          disabled={busy}
          aria-haspopup="menu"
          onClick={(event) => {
            const box = event.currentTarget.getBoundingClientRect();
            onNew(box.left, box.bottom + 4);
          }}
        >
          <Plus size={16} aria-hidden />
          Novo
        </Button>
        <Button variant="outline" size="sm" disabled={busy} onClick={onUpload}>
          <Upload size={16} aria-hidden />
          Upload
        </Button>
      </div>
    </header>
  );
}

export function NavigationRow({
  trail,
  canGoBack,
  canGoForward,
  onBack,
  onForward,
  onCrumb,
  viewMode,
  onViewMode,
  busy,
  failed,
  dropTargetId,
}: {
  trail: readonly BreadcrumbItem[];
  canGoBack: boolean;
  canGoForward: boolean;
  onBack: () => void;
  onForward: () => void;
  onCrumb: (index: number) => void;
  viewMode: ViewMode;
  onViewMode: (mode: ViewMode) => void;
  busy: boolean;
  /** Entries are still shown but the last refresh failed. */
  failed: boolean;
  /** The folder a drag would land in, highlighted when it is one of the crumbs. */
  dropTargetId: string | null;
}) {
  return (
    <div className="browser-nav">
      <Button
        variant="ghost"
        size="icon"
        aria-label="Voltar"
        title="Voltar"
        disabled={!canGoBack}
        onClick={onBack}
      >
        <ChevronLeft size={18} aria-hidden />
      </Button>
      <Button
        variant="ghost"
        size="icon"
        aria-label="Avançar"
        title="Avançar"
        disabled={!canGoForward}
        onClick={onForward}
      >
        <ChevronRight size={18} aria-hidden />
      </Button>
      <nav className="breadcrumbs" aria-label="Caminho">
        <ol>
          {trail.map((crumb, index) => {
            const marks = {
              ...entryMarkers(crumb.id, true),
              "data-drop-target": dropTargetId !== null && dropTargetId === crumb.id,
            };
            // Unresolved segments share the id "unknown": the position keeps the keys apart.
            return (
              <li key={`${String(index)}:${crumb.id}`}>
                {index === trail.length - 1 ? (
                  <span aria-current="page" {...marks}>
                    {crumb.name}
                  </span>
                ) : (
                  <button
                    type="button"
                    {...marks}
                    onClick={() => {
                      onCrumb(index);
                    }}
                  >
                    {crumb.name}
                  </button>
                )}
              </li>
            );
          })}
        </ol>
      </nav>
      <div className="browser-hints">
        {busy ? (
          <span className="browser-hint">
            <span className="spinner browser-hint-spinner" aria-hidden />
            Sincronizando
          </span>
        ) : (
          failed && <span className="browser-hint browser-hint-failed">Falha ao atualizar</span>
        )}
      </div>
      <div className="view-buttons" role="group" aria-label="Modo de exibição">
        <Button
          variant={viewMode === "list" ? "secondary" : "ghost"}
          size="icon"
          aria-label="Lista"
          title="Lista"
          aria-pressed={viewMode === "list"}
          onClick={() => {
            onViewMode("list");
          }}
        >
          <List size={18} aria-hidden />
        </Button>
        <Button
          variant={viewMode === "grid" ? "secondary" : "ghost"}
          size="icon"
          aria-label="Grade"
          title="Grade"
          aria-pressed={viewMode === "grid"}
          onClick={() => {
            onViewMode("grid");
          }}
        >
          <LayoutGrid size={18} aria-hidden />
        </Button>
      </div>
    </div>
  );
}
