// The recycle bin's table: one row per visible entry.
import { Loader2 } from "lucide-react";
import { fileIcon } from "../../components/fileIcon";
import type { RecycleBinEntry } from "../../lib/graph";
import { entryType } from "./recycleBin";
import { RowMenu } from "./RowMenu";

export interface RecycleBinTableProps {
  entries: readonly RecycleBinEntry[];
  selected: ReadonlySet<string>;
  restoring: ReadonlySet<string>;
  onToggle: (id: string) => void;
  onRestore: (entry: RecycleBinEntry) => void;
}

export function RecycleBinTable({
  entries,
  selected,
  restoring,
  onToggle,
  onRestore,
}: RecycleBinTableProps) {
  return (
    <table className="recycle-table">
      <thead>
        <tr>
          <th className="recycle-col-check">
            <span className="sr-only">Seleção</span>
          </th>
          <th className="recycle-col-icon">
            <span className="sr-only">Ícone</span>
          </th>
          <th>Nome</th>
          <th>Tipo</th>
          <th>Pasta anterior</th>
          <th>Excluído em</th>
          <th className="recycle-col-size">Tamanho</th>
          <th className="recycle-col-menu">
            <span className="sr-only">Ações</span>
          </th>
        </tr>
      </thead>
      <tbody>
        {entries.map((entry) => {
          const isRestoring = restoring.has(entry.id);
          return (
            <tr key={entry.id} data-selected={selected.has(entry.id)}>
              <td className="recycle-col-check">
                <input
                  type="checkbox"
                  aria-label={`Selecionar ${entry.name}`}
                  checked={selected.has(entry.id)}
                  onChange={() => {
                    onToggle(entry.id);
                  }}
                />
              </td>
              <td className="recycle-col-icon">
                {fileIcon(entry.name, entry.isFolder === true ? "folder" : "file")}
              </td>
              <td className="recycle-name">
                <span className="recycle-name-text" title={entry.name}>
                  {entry.name}
                </span>
                {isRestoring && (
                  <span className="recycle-restoring" role="status">
                    <Loader2 className="spin" aria-hidden="true" size={14} />
                    Restaurando...
                  </span>
                )}
              </td>
              <td className="recycle-col-type">{entryType(entry)}</td>
              <td className="recycle-muted recycle-col-location">
                {entry.deletedFromLocation || "—"}
              </td>
              <td className="recycle-muted recycle-col-deleted">{entry.deleted}</td>
              <td className="recycle-col-size">{entry.size}</td>
              <td className="recycle-col-menu">
                <RowMenu
                  restoring={isRestoring}
                  onRestore={() => {
                    onRestore(entry);
                  }}
                />
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
