// The folder state's reducer: each action against one state (a folder below the root shown,
// still loading), and what it changes; null where the action must leave the state as it was.
import { describe, expect, it } from "vitest";
import type { LibraryEntry } from "../../../lib/graph";
import { initialHistory, rootTrail } from "./history";
import { folderReducer, initialFolderState, type FolderAction, type FolderState } from "./state";

function entry(id: string): LibraryEntry {
  return { id, name: id, kind: "file", driveId: "d1", modified: "", size: "" } as LibraryEntry;
}

const ROOT_CRUMB = { id: "root", name: "Documentos" };
const PASTA_CRUMB = { id: "pasta", name: "Pasta" };

/** "Pasta" of library d1 is shown, below the root, with the root's entries still listed. */
function showingPasta(): FolderState {
  const start = initialFolderState("d1", "root", "Documentos");
  return {
    ...folderReducer(start, {
      type: "moved",
      folderId: "pasta",
      trail: [ROOT_CRUMB, PASTA_CRUMB],
      scrollTop: 40,
    }),
    entries: [entry("in-root")],
    loading: true,
  };
}

const pasta = { driveId: "d1", folderId: "pasta" };
const root = { driveId: "d1", folderId: "root" };

interface Case {
  name: string;
  /** What differs from `showingPasta()` before the action. */
  before?: Partial<FolderState>;
  action: FolderAction;
  /** What the action changes; null: the very same state comes back. */
  changed: Partial<FolderState> | null;
}

const CASES: Case[] = [
  {
    name: "a folder of the trail asked for: the trail up to it",
    action: { type: "request", folderId: "root" },
    changed: { folderId: "root", trail: [ROOT_CRUMB] },
  },
  {
    name: "a folder off the trail asked for: the trail stays until it is resolved",
    action: { type: "request", folderId: "elsewhere" },
    changed: { folderId: "elsewhere" },
  },
  {
    name: "another library: its root trail, a history of its own, nothing of the one before listed",
    before: { folderItem: { id: "pasta", name: "Pasta" }, error: "falhou antes" },
    action: { type: "libraryChanged", driveId: "d2", libraryName: "Outra" },
    changed: {
      driveId: "d2",
      trail: rootTrail("Outra"),
      history: initialHistory("Outra"),
      folderItem: null,
      entries: [],
      error: null,
    },
  },
  {
    name: "the shown folder's trail resolved",
    action: {
      type: "trailResolved",
      folderId: "pasta",
      trail: [ROOT_CRUMB, { id: "a", name: "A" }],
    },
    changed: { trail: [ROOT_CRUMB, { id: "a", name: "A" }] },
  },
  {
    name: "a folder left meanwhile: its trail is dropped",
    action: { type: "trailResolved", folderId: "root", trail: [{ id: "root", name: "X" }] },
    changed: null,
  },
  {
    name: "the shown folder's load starts: loading, the last failure gone",
    before: { loading: false, error: "falhou antes" },
    action: { type: "loadStarted", ...pasta },
    changed: { loading: true, error: null },
  },
  {
    name: "another folder's load starts: nothing changes",
    before: { loading: false, error: "falhou antes" },
    action: { type: "loadStarted", ...root },
    changed: null,
  },
  {
    name: "the shown folder's listing is shown",
    action: { type: "loaded", ...pasta, entries: [entry("in-pasta")], item: null },
    changed: { entries: [entry("in-pasta")] },
  },
  {
    name: "the shown folder's own item: kept, and its new name in the trail",
    action: {
      type: "loaded",
      ...pasta,
      entries: [],
      item: { id: "pasta", name: "Pasta nova" },
    },
    changed: {
      entries: [],
      folderItem: { id: "pasta", name: "Pasta nova" },
      trail: [ROOT_CRUMB, { id: "pasta", name: "Pasta nova" }],
    },
  },
  {
    name: "the root listed: no folder item",
    before: { folderId: "root", trail: [ROOT_CRUMB], folderItem: { id: "x", name: "X" } },
    action: { type: "loaded", ...root, entries: [entry("top")], item: { id: "r", name: "R" } },
    changed: { entries: [entry("top")], folderItem: null },
  },
  {
    name: 'a "loaded" result for a folder no longer shown is dropped',
    action: { type: "loaded", ...root, entries: [entry("in-root-now")], item: null },
    changed: null,
  },
  {
    name: "a listing of the same folder id in another library is dropped",
    action: { type: "loaded", driveId: "d2", folderId: "pasta", entries: [entry("x")], item: null },
    changed: null,
  },
  {
    name: "the shown folder gone: the library root is shown",
    before: { error: "falhou", folderItem: { id: "pasta", name: "Pasta" } },
    action: { type: "fellBackToRoot", ...pasta, entries: [entry("top")] },
    changed: {
      folderId: "root",
      trail: [ROOT_CRUMB],
      entries: [entry("top")],
      folderItem: null,
      error: null,
    },
  },
  {
    name: "a folder left meanwhile gone: the folder shown stays",
    action: { type: "fellBackToRoot", driveId: "d1", folderId: "other", entries: [entry("top")] },
    changed: null,
  },
  {
    name: "the shown folder's failure is shown",
    action: { type: "loadFailed", ...pasta, message: "falhou" },
    changed: { error: "falhou" },
  },
  {
    name: "another folder's failure is not shown",
    action: { type: "loadFailed", ...root, message: "falhou" },
    changed: null,
  },
  {
    name: "the shown folder's load ends",
    action: { type: "loadEnded", ...pasta },
    changed: { loading: false },
  },
  {
    name: "another folder's load ends: still loading",
    action: { type: "loadEnded", ...root },
    changed: null,
  },
  {
    name: "a move to a subfolder: the folder left is kept in the history with its entries",
    before: { error: "falhou", restoreScrollTop: 10 },
    action: {
      type: "moved",
      folderId: "sub",
      trail: [ROOT_CRUMB, PASTA_CRUMB, { id: "sub", name: "Sub" }],
      scrollTop: 120,
    },
    changed: {
      folderId: "sub",
      trail: [ROOT_CRUMB, PASTA_CRUMB, { id: "sub", name: "Sub" }],
      error: null,
      restoreScrollTop: null,
      history: {
        index: 2,
        entries: [
          expect.objectContaining({ folderId: "root" }),
          {
            folderId: "pasta",
            breadcrumbs: [ROOT_CRUMB, PASTA_CRUMB],
            scrollTop: 120,
            documents: [entry("in-root")],
          },
          {
            folderId: "sub",
            breadcrumbs: [ROOT_CRUMB, PASTA_CRUMB, { id: "sub", name: "Sub" }],
            scrollTop: 0,
          },
        ],
      },
    },
  },
  {
    name: "back: the folder before with the entries and the scroll it was left with",
    before: { error: "falhou", folderItem: { id: "pasta", name: "Pasta" } },
    action: { type: "stepped", delta: -1, scrollTop: 75 },
    changed: {
      folderId: "root",
      trail: [ROOT_CRUMB],
      entries: [],
      loading: false,
      error: null,
      folderItem: null,
      restoreScrollTop: 40,
      history: {
        index: 0,
        entries: [
          expect.objectContaining({ folderId: "root", scrollTop: 40 }),
          expect.objectContaining({ folderId: "pasta", scrollTop: 75 }),
        ],
      },
    },
  },
  {
    name: "forward past the newest: nothing changes",
    action: { type: "stepped", delta: 1, scrollTop: 0 },
    changed: null,
  },
  {
    name: "the scroll restored is forgotten",
    before: { restoreScrollTop: 80 },
    action: { type: "scrollRestored" },
    changed: { restoreScrollTop: null },
  },
  {
    name: "the library renamed: the trail's root follows",
    action: { type: "libraryRenamed", name: "Arquivos" },
    changed: { trail: [{ id: "root", name: "Arquivos" }, PASTA_CRUMB] },
  },
];

describe("folderReducer", () => {
  it.each(CASES)("$name", ({ before: differs, action, changed }) => {
    const before = { ...showingPasta(), ...differs };
    const after = folderReducer(before, action);
    if (changed === null) expect(after).toBe(before);
    else expect(after).toEqual({ ...before, ...changed });
  });
});
