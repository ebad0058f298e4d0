// The connected site's recycle bin: lists what was deleted from its libraries
// and restores one entry or the whole selection.
import { RefreshCw, RotateCcw, Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { Button } from "../../components/ui/button";
import type { RecycleBinEntry } from "../../lib/graph";
import { useGraphClient } from "../../services/graph";
import { logFailure } from "../../services/log";
import { useNotifications } from "../../services/notifications";
import { RecycleBinTable } from "./RecycleBinTable";
import { batchRestoreNotice, failureText, visibleEntries } from "./recycleBin";
import "./recycle.css";

export interface RecycleBinViewProps {
  siteId: string;
  searchQuery: string;
}

const LOAD_FAILED = "Não foi possível carregar a lixeira.";
const RESTORE_FAILED = "Não foi possível restaurar este item.";

function withIds(set: ReadonlySet<string>, ids: readonly string[]): Set<string> {
  const next = new Set(set);
  for (const id of ids) next.add(id);
  return next;
}

function withoutIds(set: ReadonlySet<string>, ids: readonly string[]): Set<string> {
  const next = new Set(set);
  for (const id of ids) next.delete(id);
  return next;
}

export function RecycleBinView({ siteId, searchQuery }: RecycleBinViewProps) {
  const graph = useGraphClient();
  const notifications = useNotifications();
  const [entries, setEntries] = useState<readonly RecycleBinEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [restoring, setRestoring] = useState<ReadonlySet<string>>(() => new Set());
  const [batchRunning, setBatchRunning] = useState(false);
  const [reloads, setReloads] = useState(0);

  // Ids of one site mean nothing to another: a new site starts afresh.
  const [shownSite, setShownSite] = useState(siteId);
  if (shownSite !== siteId) {
    setShownSite(siteId);
    setSelected(new Set());
    setLoading(true);
    setError(null);
  }

  // The effect reads the list; whoever asks for a reload marks it loading first.
  useEffect(() => {
    let current = true;
    graph.listRecycleBinItems(siteId).then(
      (list) => {
        if (!current) return;
        setEntries(list);
        setLoading(false);
      },
      (failure: unknown) => {
        if (!current) return;
        logFailure("Falha ao carregar a lixeira", failure);
        setEntries([]);
        setError(failureText(failure, LOAD_FAILED));
        setLoading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [graph, siteId, reloads]);

  const reload = useCallback(() => {
    setLoading(true);
    setError(null);
    setReloads((n) => n + 1);
  }, []);

  const visible = useMemo(() => visibleEntries(entries, searchQuery), [entries, searchQuery]);
  const allVisibleSelected = visible.length > 0 && visible.every((e) => selected.has(e.id));

  const toggle = (id: string) => {
    setSelected((set) => (set.has(id) ? withoutIds(set, [id]) : withIds(set, [id])));
  };

  const toggleAllVisible = () => {
    const ids = visible.map((e) => e.id);
    setSelected((set) => (allVisibleSelected ? withoutIds(set, ids) : withIds(set, ids)));
  };

  const restoreOne = async (entry: RecycleBinEntry) => {
    if (restoring.has(entry.id)) return;
    setRestoring((set) => withIds(set, [entry.id]));
    try {
      await graph.restoreRecycleBinItem(siteId, entry.id);
      notifications.addNotification("Restaurado", "Item restaurado com sucesso.", "success");
      setSelected((set) => withoutIds(set, [entry.id]));
      reload();
    } catch (failure) {
      logFailure("Falha ao restaurar item da lixeira", failure);
      notifications.addNotification(
        "Falha ao restaurar",
        failureText(failure, RESTORE_FAILED),
        "error",
      );
    } finally {
      setRestoring((set) => withoutIds(set, [entry.id]));
    }
  };

  const restoreSelection = async () => {
    const ids = [...selected];
    if (ids.length === 0 || batchRunning) return;
    if (!window.confirm(`Restaurar ${ids.length} item(ns)?`)) return;
    setBatchRunning(true);
    setRestoring((set) => withIds(set, ids));
    let restored = 0;
    let failed = 0;
    try {
      await graph.restoreRecycleBinItems(siteId, ids);
      restored = ids.length;
    } catch (failure) {
      logFailure("Falha ao restaurar itens da lixeira em lote", failure);
      // One request per entry, one after another, so each failure is counted on its own.
      for (const id of ids) {
        try {
          await graph.restoreRecycleBinItem(siteId, id);
          restored += 1;
        } catch (itemFailure) {
          logFailure("Falha ao restaurar item da lixeira", itemFailure);
          failed += 1;
        }
      }
    }
    setRestoring((set) => withoutIds(set, ids));
    setBatchRunning(false);
    // Only what this batch restored leaves the selection: another site's shown since keeps its own.
    setSelected((set) => withoutIds(set, ids));
    reload();
    const notice = batchRestoreNotice(restored, failed);
    notifications.addNotification(notice.title, notice.description, notice.type);
  };

  return (
    <section className="recycle-bin" aria-label="Lixeira" data-site-id={siteId}>
      <header className="recycle-header">
        <Trash2 className="recycle-header-icon" aria-hidden="true" size={28} />
        <div className="recycle-heading">
          <h2>Lixeira</h2>
          <p className="recycle-muted">Restaurar itens excluídos do SharePoint</p>
        </div>
        <Button variant="outline" size="sm" disabled={loading} onClick={reload}>
          <RefreshCw className={loading ? "spin" : undefined} aria-hidden="true" size={16} />
          Atualizar
        </Button>
      </header>

      <div className="recycle-body">
        {loading ? (
          <p className="recycle-message recycle-muted">Carregando lixeira...</p>
        ) : error !== null ? (
          <p className="recycle-message recycle-error" role="alert">
            {error}
          </p>
        ) : visible.length === 0 ? (
          <p className="recycle-message recycle-muted">Nenhum item encontrado na lixeira.</p>
        ) : (
          <>
            <div className="recycle-toolbar">
              <Button
                variant="ghost"
                size="sm"
                title="Selecionar todos (visíveis)"
                onClick={toggleAllVisible}
              >
                {allVisibleSelected ? "Desmarcar todos" : "Selecionar todos"}
              </Button>
              <span className="recycle-muted">{visible.length} item(ns)</span>
            </div>
            <RecycleBinTable
              entries={visible}
              selected={selected}
              restoring={restoring}
              onToggle={toggle}
              onRestore={(entry) => void restoreOne(entry)}
            />
          </>
        )}
      </div>

      {selected.size > 0 && (
        <div className="recycle-selection-bar" role="region" aria-label="Seleção da lixeira">
          <div>
            <strong>{selected.size} selecionado(s)</strong>
            <p className="recycle-muted">Apenas restauração está disponível</p>
          </div>
          <Button size="sm" disabled={batchRunning} onClick={() => void restoreSelection()}>
            <RotateCcw aria-hidden="true" size={16} />
            Restaurar selecionados
          </Button>
          <Button
            variant="ghost"
            size="sm"
            onClick={() => {
              setSelected(new Set());
            }}
          >
            Limpar seleção
          </Button>
        </div>
      )}
    </section>
  );
}
