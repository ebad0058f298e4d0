// The folder state's load steps: each applies only while the folder it lists is the one shown.
import { describe, expect, it } from "vitest";
import type { LibraryEntry } from "../../../lib/graph";
import { folderReducer, initialFolderState, type FolderAction, type FolderState } from "./state";

function entry(id: string): LibraryEntry {
  return { id, name: id, kind: "file", driveId: "d1", modified: "", size: "" } as LibraryEntry;
}

/** "Pasta" of library d1 is shown, below the root, with the root's entries still listed. */
function showingPasta(): FolderState {
  const start = initialFolderState("d1", "root", "Documentos");
  return {
    ...folderReducer(start, {
      type: "moved",
      folderId: "pasta",
      trail: [...start.trail, { id: "pasta", name: "Pasta" }],
      scrollTop: 0,
    }),
    entries: [entry("in-root")],
    loading: true,
  };
}

const pasta = { driveId: "d1", folderId: "pasta" };
const root = { driveId: "d1", folderId: "root" };

describe("folderReducer's load steps", () => {
  it.each<[string, FolderAction, Partial<FolderState> | null]>([
    [
      "the shown folder's listing is shown",
      { type: "loaded", ...pasta, entries: [entry("in-pasta")], item: null },
      { entries: [entry("in-pasta")] },
    ],
    [
      "a listing of a folder left meanwhile is dropped",
      { type: "loaded", ...root, entries: [entry("in-root-now")], item: null },
      null,
    ],
    [
      "a listing of the same folder id in another library is dropped",
      { type: "loaded", driveId: "d2", folderId: "pasta", entries: [entry("x")], item: null },
      null,
    ],
    [
      "the shown folder gone: the library root is shown",
      { type: "fellBackToRoot", ...pasta, entries: [entry("top")] },
      {
        folderId: "root",
        trail: [{ id: "root", name: "Documentos" }],
        entries: [entry("top")],
      },
    ],
    [
      "a folder left meanwhile gone: the folder shown stays",
      { type: "fellBackToRoot", driveId: "d1", folderId: "other", entries: [entry("top")] },
      null,
    ],
    ["the shown folder's load ends", { type: "loadEnded", ...pasta }, { loading: false }],
    ["another folder's load ends: still loading", { type: "loadEnded", ...root }, null],
    [
      "another folder's failure is not shown",
      { type: "loadFailed", ...root, message: "falhou" },
      null,
    ],
  ])("%s", (_name, action, changed) => {
    const before = showingPasta();
    const after = folderReducer(before, action);
    if (changed === null) expect(after).toBe(before);
    else expect(after).toEqual({ ...before, ...changed });
  });
});
