// The save dialog's place as a reducer: sequences of actions and the state they lead to.
import { describe, expect, it } from "vitest";
import type { DriveSummary, LibraryEntry } from "../../lib/graph";
import {
  browsingReducer,
  INITIAL_BROWSING,
  openFolderId,
  type Browsing,
  type BrowsingAction,
} from "./browsing";

const LIB: DriveSummary = { id: "d1", name: "Documentos" };
const ROOT = { id: "root", name: "Documentos" };
const DOCS = { id: "docs", name: "Contratos" };

function item(id: string, kind: "file" | "folder"): LibraryEntry {
  return { id, name: id, kind, driveId: "d1", modified: "", size: "" } as LibraryEntry;
}
const A = item("A", "folder");
const B = item("B", "folder");
const X = item("x.docx", "file");

const opened = (seq: number, crumbs = [ROOT]): BrowsingAction => ({
  type: "opened",
  library: LIB,
  crumbs,
  seq,
});
const listed = (seq: number, folders = [A], documents = [X]): BrowsingAction => ({
  type: "listed",
  seq,
  folders,
  documents,
});

function run(actions: readonly BrowsingAction[]): Browsing {
  return actions.reduce(browsingReducer, INITIAL_BROWSING);
}

describe("the save dialog's place", () => {
  it.each<[string, BrowsingAction[], Partial<Browsing>]>([
    [
      "a folder opened waits for its listing, with the search cleared",
      [{ type: "searchTyped", text: "ata" }, opened(1)],
      { library: LIB, crumbs: [ROOT], listing: "loading", searchText: "", seq: 1 },
    ],
    [
      "its listing shows its folders and documents",
      [opened(1), listed(1)],
      {
        folders: [A],
        documents: [X],
        listing: "ready",
      },
    ],
    [
      "the next folder keeps the folders drawn until its own come, and drops the documents",
      [opened(1), listed(1), opened(2, [ROOT, DOCS])],
      { crumbs: [ROOT, DOCS], folders: [A], documents: [], listing: "loading" },
    ],
    [
      "a listing that comes after a newer one was asked for is dropped",
      [opened(1), opened(2, [ROOT, DOCS]), listed(1)],
      { crumbs: [ROOT, DOCS], folders: [], documents: [], listing: "loading", seq: 2 },
    ],
    [
      "the newest listing applies when it comes after an older one",
      [opened(1), opened(2, [ROOT, DOCS]), listed(1), listed(2, [B], [])],
      { folders: [B], documents: [], listing: "ready" },
    ],
    [
      "a failed listing empties the lists",
      [opened(1), listed(1), opened(2), { type: "listingFailed", seq: 2 }],
      { folders: [], documents: [], listing: "failed" },
    ],
    [
      "an older listing's failure changes nothing",
      [opened(1), opened(2), listed(2), { type: "listingFailed", seq: 1 }],
      { folders: [A], documents: [X], listing: "ready" },
    ],
    [
      "back to the libraries drops the listing still running",
      [opened(1), { type: "cleared", seq: 2 }, listed(1)],
      { library: null, crumbs: [], folders: [], documents: [], listing: "idle", seq: 2 },
    ],
    [
      "typing in the search changes only its text",
      [opened(1), listed(1), { type: "searchTyped", text: "con" }],
      { folders: [A], documents: [X], listing: "ready", searchText: "con" },
    ],
  ])("%s", (_, actions, expected) => {
    expect(run(actions)).toMatchObject(expected);
  });

  it("opens the trail's last folder, the library's root before any", () => {
    expect(openFolderId([])).toBe("root");
    expect(openFolderId([ROOT, DOCS])).toBe("docs");
  });
});
