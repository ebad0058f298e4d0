// The Office save dialog, the only content of the "office-save" window: the
// user picks a library, a folder and a name for the add-in's document, and the
// host gets exactly one answer per request.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react";
import { ConflictDialog, type ConflictChoice } from "../../dialogs/items";
import { useLatest } from "../../hooks/useLatest";
import type { DriveSummary, LibraryEntry } from "../../lib/graph";
import { readKey, writeKey } from "../../lib/storage";
import { useFavorites } from "../../services/favorites";
import { useGraphClient } from "../../services/graph";
import { logFailure } from "../../services/log";
import { useNotifications } from "../../services/notifications";
import { answerOfficeSave, officeSaveWindow } from "../../services/officeSave";
import { loadAppState } from "../../services/settings";
import { browsingReducer, INITIAL_BROWSING, openFolderId } from "./browsing";
import { SaveList } from "./SaveList";
import { SaveSearchBar } from "./SaveSearchBar";
import { SaveTitleBar } from "./SaveTitleBar";
import {
  byName,
  confirmedFolderPath,
  fileNameProblem,
  folderPathOf,
  freeName,
  matchesApp,
  nameWithExtension,
  officeAppFormat,
  readSearchScope,
  SEARCH_SCOPE_KEY,
  type FolderCrumb,
  type OfficeSaveRequest,
  type SaveTargetHit,
  type SearchScope,
} from "./rules";
import { suggestSourceFolder } from "./sourceSuggestion";
import { useTargetSearch } from "./useTargetSearch";
import { useWindowFill } from "./useWindowFill";
import "./officeSave.css";

export interface OfficeSaveDialogProps {
  request: OfficeSaveRequest | null;
  /** The active site's libraries, shown when the dialog has no site of its own. */
  libraries: readonly DriveSummary[];
  /** Clears the request. */
  onDone: () => void;
}

/** The libraries of the dialog's own site; `siteId` null for a list made by the suggestion. */
interface SiteLibraries {
  siteId: string | null;
  list: readonly DriveSummary[];
}

export function OfficeSaveDialog({ request, libraries, onDone }: OfficeSaveDialogProps) {
  const graph = useGraphClient();
  const { addNotification } = useNotifications();
  // The chosen site and its libraries carry over from one request to the next.
  const [siteId, setSiteId] = useState<string | null>(null);
  const [siteLibraries, setSiteLibraries] = useState<SiteLibraries | null>(null);

  useEffect(() => {
    if (siteId === null) return;
    let live = true;
    graph.listSiteLibraries(siteId).then(
      (list) => {
        if (live) setSiteLibraries({ siteId, list });
      },
      (error: unknown) => {
        if (!live) return;
        logFailure("Falha ao carregar as bibliotecas do site", error);
        setSiteLibraries({ siteId, list: [] });
        addNotification("Erro", "Não foi possível carregar as bibliotecas deste site.", "error");
      },
    );
    return () => {
      live = false;
    };
  }, [siteId, graph, addNotification]);

  if (request === null) return null;
  // Each request starts a session of its own: a new one drops the old one unanswered.
  return (
    <SaveSession
      key={request.id}
      request={request}
      libraries={libraries}
      onDone={onDone}
      site={{ siteId, setSiteId, siteLibraries, setSiteLibraries }}
    />
  );
}

interface SiteChoice {
  siteId: string | null;
  setSiteId: (id: string | null) => void;
  siteLibraries: SiteLibraries | null;
  setSiteLibraries: (libraries: SiteLibraries | null) => void;
}

interface SaveSessionProps {
  request: OfficeSaveRequest;
  libraries: readonly DriveSummary[];
  onDone: () => void;
  site: SiteChoice;
}

function SaveSession({ request, libraries, onDone, site }: SaveSessionProps) {
  const graph = useGraphClient();
  const { addNotification } = useNotifications();
  const { favoriteSites, refresh: refreshFavorites } = useFavorites();
  const { siteId, setSiteId, siteLibraries } = site;

  const [librariesReady, setLibrariesReady] = useState(false);
  const [browsing, dispatch] = useReducer(browsingReducer, INITIAL_BROWSING);
  const { library, crumbs, folders, documents, listing, searchText } = browsing;
  const [scope, setScope] = useState<SearchScope>(() =>
    readSearchScope(readKey(window.localStorage, SEARCH_SCOPE_KEY)),
  );
  // An empty name is no name: the field would start blank with "Salvar aqui" disabled.
  const [fileName, setFileName] = useState(request.fileName || "Documento");
  const [nameError, setNameError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const { filled, toggleFill } = useWindowFill();
  const [conflictName, setConflictName] = useState<string | null>(null);
  const [openingHit, setOpeningHit] = useState(false);

  const live = useRef(true);
  const listSeq = useRef(0);
  const answered = useRef(false);
  const userPickedSite = useRef(false);

  const format = officeAppFormat(request.app);

  /** Opens the trail's last folder of the library and lists it. */
  const openAt = useCallback(
    (library: DriveSummary, crumbs: readonly FolderCrumb[]) => {
      listSeq.current += 1;
      const seq = listSeq.current;
      dispatch({ type: "opened", library, crumbs, seq });
      graph.listDriveItems(library.id, openFolderId(crumbs)).then(
        // A reply that comes after a newer listing was asked for is dropped by the reducer.
        (entries) => {
          dispatch({
            type: "listed",
            seq,
            folders: byName(entries.filter((entry) => entry.kind === "folder")),
            documents: byName(
              entries.filter((e) => e.kind !== "folder" && matchesApp(format, e.name)),
            ),
          });
        },
        (error: unknown) => {
          if (seq !== listSeq.current || !live.current) return;
          logFailure("Falha ao listar pastas", error);
          addNotification("Erro", "Não foi possível carregar as pastas.", "error");
          dispatch({ type: "listingFailed", seq });
        },
      );
    },
    [graph, format, addNotification],
  );

  const clearBrowsing = () => {
    listSeq.current += 1;
    dispatch({ type: "cleared", seq: listSeq.current });
  };

  // What the request's own run reads when it needs it, so that it runs once per request.
  const latest = useRef({ libraries, onDone, graph, refreshFavorites, openAt, site });
  useLatest(latest, { libraries, onDone, graph, refreshFavorites, openAt, site });

  // The source-folder suggestion, else the last active site.
  useEffect(() => {
    live.current = true;
    const { graph, refreshFavorites } = latest.current;
    const current = () => live.current && !userPickedSite.current;
    void refreshFavorites();

    const suggest = async (): Promise<"applied" | "abandoned" | "fallback"> => {
      const place = await suggestSourceFolder(
        graph,
        request.fullName ?? "",
        () => latest.current.libraries,
        current,
      );
      if (typeof place === "string") return place;
      const { setSiteId, setSiteLibraries } = latest.current.site;
      if (place.siteId !== undefined) {
        setSiteId(place.siteId);
      } else {
        setSiteId(null);
        setSiteLibraries({ siteId: null, list: [place.library] });
      }
      latest.current.openAt(place.library, place.crumbs);
      setLibrariesReady(true);
      return "applied";
    };

    void suggest().then(async (outcome) => {
      if (outcome !== "fallback") return;
      const state = await loadAppState().catch(() => null);
      if (!current()) return;
      const { setSiteId, setSiteLibraries } = latest.current.site;
      const lastSite = state?.lastActiveSiteId ?? null;
      setSiteId(lastSite);
      if (lastSite === null) setSiteLibraries(null);
      setLibrariesReady(true);
    });
    return () => {
      live.current = false;
    };
  }, [request]);

  const siteLibrariesLoading = siteId !== null && siteLibraries?.siteId !== siteId;
  const shownLibraries = useMemo<readonly DriveSummary[]>(() => {
    if (siteLibraries !== null && siteLibraries.siteId === siteId) return siteLibraries.list;
    if (siteId === null && librariesReady) return libraries;
    return [];
  }, [siteLibraries, siteId, librariesReady, libraries]);

  const search = useTargetSearch({
    graph,
    format,
    searchText,
    scope,
    library,
    shownLibraries,
    openFolderId: openFolderId(crumbs),
  });

  const chooseSite = (id: string) => {
    userPickedSite.current = true;
    setSiteId(id);
    clearBrowsing();
  };

  const chooseLibrary = (chosen: DriveSummary) => {
    openAt(chosen, [{ id: "root", name: chosen.name || "Biblioteca" }]);
  };

  const openCrumb = (index: number) => {
    if (library === null || crumbs[index] === undefined) return;
    openAt(library, crumbs.slice(0, index + 1));
  };

  const openFolder = (folder: LibraryEntry) => {
    if (library === null) return;
    openAt(library, [...crumbs, { id: folder.id, name: folder.name }]);
  };

  const goBack = () => {
    if (crumbs.length <= 1) clearBrowsing();
    else openCrumb(crumbs.length - 2);
  };

  const retryListing = () => {
    if (library !== null) openAt(library, crumbs);
  };

  const openHit = async (hit: SaveTargetHit) => {
    setOpeningHit(true);
    if (hit.kind === "file") setFileName(hit.name);
    let path: string | undefined = hit.pathRel;
    if (hit.id !== "root") {
      try {
        path = confirmedFolderPath(await graph.getItem(hit.driveId, hit.id)) ?? hit.pathRel;
      } catch (error) {
        logFailure("Falha ao confirmar o caminho da pasta", error);
      }
    }
    if (!live.current) return;
    setOpeningHit(false);
    if (hit.id !== "root" && path === "") {
      addNotification(
        "Não foi possível abrir",
        "Não deu para confirmar em que caminho esta pasta está. Navegue até ela pela trilha para salvar com segurança.",
        "error",
      );
      return;
    }
    const chosen: DriveSummary = { id: hit.driveId, name: hit.libName };
    if (hit.libWebUrl !== undefined) chosen.webUrl = hit.libWebUrl;
    const libraryCrumb = { id: "root", name: hit.libName };
    openAt(chosen, hit.id === "root" ? [libraryCrumb] : [libraryCrumb, { id: hit.id, name: path }]);
  };

  const chooseScope = (next: SearchScope) => {
    setScope(next);
    writeKey(window.localStorage, SEARCH_SCOPE_KEY, next);
  };

  const answer = async (
    action: "saveas" | "cancel",
    target: { slug: string; folder: string; fileName: string } | null,
  ) => {
    if (answered.current) return;
    answered.current = true;
    try {
      await answerOfficeSave({
        id: request.id,
        action,
        slug: target?.slug ?? null,
        folder: target?.folder ?? null,
        fileName: target?.fileName ?? null,
      });
    } catch (error) {
      logFailure("office_save_result falhou", error);
    }
    latest.current.onDone();
    await officeSaveWindow.hide().catch(() => undefined);
  };

  const saveAs = (name: string) => {
    if (library === null) return;
    const folder = folderPathOf(crumbs);
    if (folder === null) {
      setNameError("O caminho desta pasta não é válido. Navegue até ela pela trilha.");
      return;
    }
    setSaving(true);
    void answer("saveas", { slug: library.id, folder, fileName: name });
  };

  const save = () => {
    const name = nameWithExtension(fileName, format);
    const problem = fileNameProblem(name);
    if (problem !== null) {
      setNameError(problem);
      return;
    }
    const lower = name.toLowerCase();
    if (documents.some((doc) => doc.name.toLowerCase() === lower)) {
      setConflictName(name);
      return;
    }
    saveAs(name);
  };

  const settleConflict = (choice: ConflictChoice) => {
    const name = conflictName;
    setConflictName(null);
    if (name === null || choice === "cancel") return;
    saveAs(
      choice === "keep_both"
        ? freeName(
            name,
            documents.map((doc) => doc.name),
          )
        : name,
    );
  };

  const trailText = crumbs.map((crumb) => crumb.name).join(" / ");
  const canSave =
    library !== null && listing === "ready" && !openingHit && !saving && fileName.trim() !== "";
  const siteOptions = favoriteSites.map((site) => ({
    id: site.id,
    label: site.name || site.webUrl || site.id,
  }));
  if (siteId !== null && !siteOptions.some((option) => option.id === siteId)) {
    siteOptions.push({ id: siteId, label: "Site atual" });
  }

  return (
    <section className="office-save-dialog" aria-label="Salvar no Brivanta">
      <SaveTitleBar
        filled={filled}
        onStartDragging={() => {
          officeSaveWindow.startDragging().catch((error: unknown) => {
            logFailure("startDragging", error);
          });
        }}
        onToggleFill={() => void toggleFill()}
        onClose={() => void answer("cancel", null)}
      />
      <p className="office-save-subtitle">
        {library !== null
          ? "Escolha a pasta e o nome do arquivo."
          : "Escolha a biblioteca de destino."}
      </p>
      {favoriteSites.length > 1 && (
        <select
          className="office-save-site"
          aria-label="Site"
          value={siteId ?? ""}
          onChange={(event) => {
            if (event.target.value !== "") chooseSite(event.target.value);
          }}
        >
          {siteId === null && <option value="">—</option>}
          {siteOptions.map((option) => (
            <option key={option.id} value={option.id}>
              {option.label}
            </option>
          ))}
        </select>
      )}
      {library !== null && (
        <nav className="office-save-trail" aria-label="Trilha">
          <button type="button" className="office-save-back" onClick={goBack}>
            Voltar
          </button>
          {crumbs.map((crumb, index) => (
            <button
              type="button"
              key={`${crumb.id}-${String(index)}`}
              className="office-save-crumb"
              onClick={() => {
                openCrumb(index);
              }}
            >
              {crumb.name}
            </button>
          ))}
        </nav>
      )}
      {library !== null && (
        <SaveSearchBar
          searchText={searchText}
          onSearchTextChange={(text) => {
            dispatch({ type: "searchTyped", text });
          }}
          scope={scope}
          onScopeChange={chooseScope}
          searching={search.searching}
        />
      )}
      <SaveList
        library={library}
        shownLibraries={shownLibraries}
        librariesLoading={siteLibrariesLoading || !librariesReady}
        listing={openingHit ? "loading" : listing}
        folders={folders}
        documents={documents}
        searchText={searchText}
        scope={scope}
        results={search.results}
        searching={search.searching}
        openFolderName={crumbs[crumbs.length - 1]?.name ?? ""}
        onChooseLibrary={chooseLibrary}
        onOpenFolder={openFolder}
        onUseName={(name) => {
          setFileName(name);
          setNameError(null);
        }}
        onOpenHit={(hit) => void openHit(hit)}
        onRetry={retryListing}
      />
      <label className="office-save-name">
        <span>Nome do arquivo</span>
        <input
          value={fileName}
          placeholder={`Documento${format.defaultExtension}`}
          aria-invalid={nameError !== null}
          onChange={(event) => {
            setFileName(event.target.value);
            setNameError(null);
          }}
          onKeyDown={(event) => {
            if (event.key === "Enter" && canSave) save();
          }}
        />
      </label>
      {nameError !== null && (
        <p className="office-save-error" role="alert">
          {nameError}
        </p>
      )}
      <footer className="office-save-footer">
        <span className="office-save-target">Salvar em: {trailText}</span>
        <button type="button" disabled={saving} onClick={() => void answer("cancel", null)}>
          Cancelar
        </button>
        <button type="button" className="office-save-primary" disabled={!canSave} onClick={save}>
          Salvar aqui
        </button>
      </footer>
      <ConflictDialog
        isOpen={conflictName !== null}
        fileName={conflictName ?? ""}
        destinationName={trailText}
        message="Já existe um arquivo com esse nome nesta pasta."
        dialogId="brivanta-office-conflict"
        contentClassName="office-save-palette"
        onChoose={settleConflict}
      />
    </section>
  );
}
