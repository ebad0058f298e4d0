// The dialog's main list: the libraries, the open folder's folders and
// documents (filtered by the search text), or the search results.
import { FileText, Folder, Library } from "lucide-react";
import type { DriveSummary, LibraryEntry } from "../../lib/graph";
import { hitLocation, hitTitle, type SaveTargetHit, type SearchScope } from "./rules";

export interface SaveListProps {
  library: DriveSummary | null;
  shownLibraries: readonly DriveSummary[];
  librariesLoading: boolean;
  listing: "idle" | "loading" | "ready" | "failed";
  folders: readonly LibraryEntry[];
  documents: readonly LibraryEntry[];
  searchText: string;
  scope: SearchScope;
  results: readonly SaveTargetHit[] | null;
  searching: boolean;
  /** The last crumb's name (the library's at its root), "" without a library. */
  openFolderName: string;
  onChooseLibrary: (library: DriveSummary) => void;
  onOpenFolder: (folder: LibraryEntry) => void;
  onUseName: (name: string) => void;
  onOpenHit: (hit: SaveTargetHit) => void;
  onRetry: () => void;
}

const TAG = <span className="office-save-tag">já existe</span>;

function Message({ children }: { children: React.ReactNode }) {
  return <p className="office-save-message">{children}</p>;
}

function DocumentRows({
  documents,
  title,
  onUseName,
}: {
  documents: readonly LibraryEntry[];
  title: string;
  onUseName: (name: string) => void;
}) {
  return (
    <ul className="office-save-rows">
      {documents.map((doc) => (
        <li key={doc.id}>
          <button
            type="button"
            className="office-save-row"
            title={title}
            onClick={() => {
              onUseName(doc.name);
            }}
          >
            <FileText size={16} aria-hidden="true" />
            <span className="office-save-row-name">{doc.name}</span>
            {TAG}
          </button>
        </li>
      ))}
    </ul>
  );
}

export function SaveList(props: SaveListProps) {
  const { library, listing, folders, documents, results } = props;

  if (library === null) {
    if (props.librariesLoading) return <Message>Carregando bibliotecas...</Message>;
    if (props.shownLibraries.length === 0) return <Message>Nenhuma biblioteca disponível.</Message>;
    return (
      <ul className="office-save-rows">
        {props.shownLibraries.map((lib) => (
          <li key={lib.id}>
            <button
              type="button"
              className="office-save-row"
              onClick={() => {
                props.onChooseLibrary(lib);
              }}
            >
              <Library size={16} aria-hidden="true" />
              <span className="office-save-row-name">{lib.name || "Biblioteca"}</span>
            </button>
          </li>
        ))}
      </ul>
    );
  }

  if (results !== null) {
    return (
      <div className="office-save-results">
        {results.length === 0 ? (
          props.searching ? (
            <Message>Buscando...</Message>
          ) : (
            <>
              <Message>Nada encontrado.</Message>
              <Message>
                A busca procura pastas e documentos pelo nome. Tente um pedaço do nome.
              </Message>
            </>
          )
        ) : (
          <>
            <p className="office-save-count">
              {results.length === 1 ? "1 resultado" : `${String(results.length)} resultados`}
            </p>
            <ul className="office-save-rows">
              {results.map((hit, index) => (
                <li key={`${hit.driveId}-${hit.id}-${hit.name}-${String(index)}`}>
                  <button
                    type="button"
                    className="office-save-row"
                    title={hitTitle(hit)}
                    onClick={() => {
                      props.onOpenHit(hit);
                    }}
                  >
                    {hit.kind === "folder" ? (
                      <Folder size={16} aria-hidden="true" />
                    ) : (
                      <FileText size={16} aria-hidden="true" />
                    )}
                    <span className="office-save-row-text">
                      <span className="office-save-row-name">{hit.name}</span>
                      <span className="office-save-row-where">
                        {hitLocation(hit, props.scope === "allLibraries")}
                      </span>
                    </span>
                    {hit.kind === "file" && TAG}
                  </button>
                </li>
              ))}
            </ul>
          </>
        )}
        {documents.length > 0 && (
          <section className="office-save-here">
            <h3>Já nesta pasta ({props.openFolderName || "atual"})</h3>
            <DocumentRows
              documents={documents}
              title="Já existe na pasta aberta — clique para usar este nome (substituir)"
              onUseName={props.onUseName}
            />
          </section>
        )}
      </div>
    );
  }

  if (listing === "loading") return <Message>Carregando pastas...</Message>;
  if (listing === "failed") {
    return (
      <div className="office-save-failed" role="alert">
        <Message>Não foi possível carregar as pastas.</Message>
        <button type="button" onClick={props.onRetry}>
          Tentar novamente
        </button>
      </div>
    );
  }
  const filter = props.searchText.trim().toLowerCase();
  const shownFolders =
    filter === "" ? folders : folders.filter((f) => f.name.toLowerCase().includes(filter));
  const shownDocuments =
    filter === "" ? documents : documents.filter((d) => d.name.toLowerCase().includes(filter));
  if (filter !== "" && shownFolders.length === 0 && shownDocuments.length === 0) {
    return <Message>Nada corresponde ao filtro.</Message>;
  }
  if (shownFolders.length === 0 && shownDocuments.length === 0) {
    return <Message>Pasta vazia — você pode salvar aqui.</Message>;
  }
  return (
    <div className="office-save-folder">
      <ul className="office-save-rows">
        {shownFolders.map((folder) => (
          <li key={folder.id}>
            <button
              type="button"
              className="office-save-row"
              onClick={() => {
                props.onOpenFolder(folder);
              }}
            >
              <Folder size={16} aria-hidden="true" />
              <span className="office-save-row-name">{folder.name}</span>
            </button>
          </li>
        ))}
      </ul>
      {shownDocuments.length > 0 && (
        <>
          <h3>Documentos Word nesta pasta</h3>
          <DocumentRows
            documents={shownDocuments}
            title="Já existe aqui — clique para usar este nome (substituir)"
            onUseName={props.onUseName}
          />
        </>
      )}
    </div>
  );
}
