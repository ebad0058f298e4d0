// The Office save dialog, the only content of the "office-save" window: the
// user picks a library, a folder and a name for the add-in's document, and the
// host gets exactly one answer per request.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ConflictDialog, type ConflictChoice } from "../../dialogs/items";
import { useLatest } from "../../hooks/useLatest";
import type { DriveMetadata, DriveSummary, LibraryEntry } from "../../lib/graph";
import { readKey, writeKey } from "../../lib/storage";
import { useFavorites } from "../../services/favorites";
import { useGraphClient } from "../../services/graph";
import { logFailure } from "../../services/log";
import { useNotifications } from "../../services/notifications";
import {
  answerOfficeSave,
  officeSaveWindow,
  type Position,
  type Size,
} from "../../services/officeSave";
import { isFeatureOn, loadAppState } from "../../services/settings";
import { SaveList } from "./SaveList";
import { SaveSearchBar } from "./SaveSearchBar";
import { SaveTitleBar } from "./SaveTitleBar";
import {
  byName,
  confirmedFolderPath,
  fileNameProblem,
  filledSize,
  folderPathOf,
  freeName,
  matchesApp,
  nameWithExtension,
  officeAppFormat,
  parentPathSegments,
  readSearchScope,
  SEARCH_SCOPE_KEY,
  type FolderCrumb,
  type OfficeSaveRequest,
  type SaveTargetHit,
  type SearchScope,
} from "./rules";
import { useTargetSearch } from "./useTargetSearch";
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

/** Where the open folder's listing stands. */
type Listing = "idle" | "loading" | "ready" | "failed";

const SUGGESTION_FEATURE = "SUGERIR_PASTA_ORIGEM";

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
  const [library, setLibrary] = useState<DriveSummary | null>(null);
  const [crumbs, setCrumbs] = useState<FolderCrumb[]>([]);
  const [folders, setFolders] = useState<LibraryEntry[]>([]);
  const [documents, setDocuments] = useState<LibraryEntry[]>([]);
  const [listing, setListing] = useState<Listing>("idle");
  const [searchText, setSearchText] = useState("");
  const [scope, setScope] = useState<SearchScope>(() =>
    readSearchScope(readKey(window.localStorage, SEARCH_SCOPE_KEY)),
  );
  // An empty name is no name: the field would start blank with "Salvar aqui" disabled.
  const [fileName, setFileName] = useState(request.fileName || "Documento");
  const [nameError, setNameError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [filled, setFilled] = useState(false);
  const [conflictName, setConflictName] = useState<string | null>(null);
  const [openingHit, setOpeningHit] = useState(false);

  const live = useRef(true);
  const listSeq = useRef(0);
  const answered = useRef(false);
  const userPickedSite = useRef(false);
  const savedRect = useRef<{ position: Position; size: Size } | null>(null);

  const format = officeAppFormat(request.app);

  const listFolder = useCallback(
    (driveId: string, folderId: string) => {
      listSeq.current += 1;
      const seq = listSeq.current;
      setListing("loading");
      setSearchText("");
      setDocuments([]);
      graph.listDriveItems(driveId, folderId).then(
        (entries) => {
          if (seq !== listSeq.current || !live.current) return;
          setFolders(byName(entries.filter((entry) => entry.kind === "folder")));
          setDocuments(
            byName(entries.filter((e) => e.kind !== "folder" && matchesApp(format, e.name))),
          );
          setListing("ready");
        },
        (error: unknown) => {
          if (seq !== listSeq.current || !live.current) return;
          logFailure("Falha ao listar pastas", error);
          addNotification("Erro", "Não foi possível carregar as pastas.", "error");
          setFolders([]);
          setDocuments([]);
          setListing("failed");
        },
      );
    },
    [graph, format, addNotification],
  );

  const clearBrowsing = () => {
    listSeq.current += 1;
    setLibrary(null);
    setCrumbs([]);
    setFolders([]);
    setDocuments([]);
    setListing("idle");
    setSearchText("");
  };

  // What the request's own run reads when it needs it, so that it runs once per request.
  const latest = useRef({ libraries, onDone, graph, refreshFavorites, listFolder, site });
  useLatest(latest, { libraries, onDone, graph, refreshFavorites, listFolder, site });

  // The source-folder suggestion, else the last active site.
  useEffect(() => {
    live.current = true;
    const { graph, refreshFavorites, listFolder } = latest.current;
    const current = () => live.current && !userPickedSite.current;
    void refreshFavorites();

    const suggest = async (): Promise<"applied" | "abandoned" | "fallback"> => {
      const fullName = request.fullName ?? "";
      if (!isFeatureOn(SUGGESTION_FEATURE) || !/^https?:\/\//i.test(fullName)) return "fallback";
      try {
        const shared = await graph.getItemByShareUrl(fullName);
        if (!current()) return "abandoned";
        const driveId = shared.driveId;
        if (driveId === undefined || driveId === "") return "fallback";
        const metadata: DriveMetadata = await graph.getDriveMetadata(driveId).catch(() => ({}));
        const known = latest.current.libraries.find((l) => l.id === driveId);
        const libName = metadata.name || known?.name || "Biblioteca";
        const segments = parentPathSegments(shared.parentPath);
        if (segments.some((s) => s === "." || s === "..")) return "fallback";
        const ids = await Promise.all(
          segments.map((_, i) =>
            graph.getFolderByPath(driveId, segments.slice(0, i + 1).join("/")).then(
              (folder) => (folder.id === "" ? null : folder.id),
              () => null,
            ),
          ),
        );
        const target = segments.length === 0 ? "root" : ids[ids.length - 1];
        if (target === null || target === undefined) return "fallback";
        if (!current()) return "abandoned";
        const trail: FolderCrumb[] = [{ id: "root", name: libName }];
        if (ids.every((id) => id !== null)) {
          segments.forEach((name, i) => trail.push({ id: ids[i] ?? "", name }));
        } else {
          trail.push({ id: target, name: segments.join("/") });
        }
        const chosen: DriveSummary = { id: driveId, name: libName };
        if (known?.webUrl !== undefined) chosen.webUrl = known.webUrl;
        const { setSiteId, setSiteLibraries } = latest.current.site;
        if (metadata.siteId !== undefined) {
          setSiteId(metadata.siteId);
        } else {
          setSiteId(null);
          setSiteLibraries({ siteId: null, list: [chosen] });
        }
        setLibrary(chosen);
        setCrumbs(trail);
        listFolder(driveId, target);
        setLibrariesReady(true);
        return "applied";
      } catch (error) {
        logFailure("Sugerir pasta de origem falhou", error);
        return "fallback";
      }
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

  const openFolderId = crumbs[crumbs.length - 1]?.id ?? "root";
  const search = useTargetSearch({
    graph,
    format,
    searchText,
    scope,
    library,
    shownLibraries,
    openFolderId,
  });

  const chooseSite = (id: string) => {
    userPickedSite.current = true;
    setSiteId(id);
    clearBrowsing();
  };

  const chooseLibrary = (chosen: DriveSummary) => {
    setLibrary(chosen);
    setCrumbs([{ id: "root", name: chosen.name || "Biblioteca" }]);
    listFolder(chosen.id, "root");
  };

  const openCrumb = (index: number) => {
    if (library === null) return;
    const crumb = crumbs[index];
    if (crumb === undefined) return;
    setCrumbs(crumbs.slice(0, index + 1));
    listFolder(library.id, crumb.id);
  };

  const openFolder = (folder: LibraryEntry) => {
    if (library === null) return;
    setCrumbs([...crumbs, { id: folder.id, name: folder.name }]);
    listFolder(library.id, folder.id);
  };

  const goBack = () => {
    if (crumbs.length <= 1) clearBrowsing();
    else openCrumb(crumbs.length - 2);
  };

  const retryListing = () => {
    if (library !== null) listFolder(library.id, openFolderId);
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
    setLibrary(chosen);
    const libraryCrumb = { id: "root", name: hit.libName };
    setCrumbs(hit.id === "root" ? [libraryCrumb] : [libraryCrumb, { id: hit.id, name: path }]);
    listFolder(hit.driveId, hit.id);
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

  const toggleFill = async () => {
    try {
      if (!filled) {
        const [position, size] = await Promise.all([
          officeSaveWindow.outerPosition(),
          officeSaveWindow.outerSize(),
        ]);
        savedRect.current = position !== null && size !== null ? { position, size } : null;
        const monitor = await officeSaveWindow.currentMonitor();
        if (monitor !== null) {
          await officeSaveWindow.setPosition({ x: monitor.x, y: monitor.y });
          await officeSaveWindow.setSize(filledSize(monitor));
        }
        setFilled(true);
      } else {
        const saved = savedRect.current;
        if (saved !== null) {
          await officeSaveWindow.setPosition(saved.position);
          await officeSaveWindow.setSize(saved.size);
        }
        setFilled(false);
      }
    } catch (error) {
      logFailure("toggleFill", error);
    }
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
          onSearchTextChange={setSearchText}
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
