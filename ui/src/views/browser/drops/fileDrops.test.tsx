import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useLayoutEffect, useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  Modal,
  ModalContent,
  ModalDescription,
  ModalHeader,
  ModalTitle,
} from "../../../components/ui/modal";
import { renderWithServices } from "../../../dialogs/items/testSupport";
import { installFakeHost, uninstallFakeHost, type FakeHost } from "../../../host/fake";
import { jsonReply, scriptedFetch } from "../../../test/fetchStub";
import { dragWithPointer } from "../../../test/pointerDrag";
import type { LibraryBrowserProps } from "../LibraryBrowser";
import { browserProps, mountBrowser, notes, row } from "../testProps";
import { useDragOver } from "./useDragOver";
import { useFileDrops } from "./useFileDrops";

let host: FakeHost;
let sent: Record<string, unknown>[];
/** What the library root lists. */
let rootListing: object[];

const props = browserProps;
const mount = (p: LibraryBrowserProps = props()) => mountBrowser(p, "a.txt");

beforeEach(() => {
  sent = [];
  rootListing = [
    { id: "p1", name: "Pasta A", folder: {} },
    { id: "a", name: "a.txt", file: {}, size: 1 },
  ];
  host = installFakeHost();
  host.handle("get_cursor_position_client", () => null);
  host.handle("list_local_folder_tree", ({ folderPath }) => {
    if (folderPath !== "/home/ana/Entrega") throw new Error("Not a directory");
    return {
      rootName: "Entrega",
      dirs: ["sub"],
      files: [{ relativePath: "sub/b.txt", absolutePath: "/home/ana/Entrega/sub/b.txt", size: 2 }],
      totalFiles: 1,
      totalBytes: 2,
      skipped: [],
    };
  });
  host.handle("upload_file_to_sharepoint", (args) => {
    sent.push(args);
    host.emit("brivanta://upload-progress", {
      batchId: args.batchId,
      fileName: "b.txt",
      sentBytes: 1,
      totalBytes: 4,
      totalFiles: args.totalFiles,
      completedFiles: args.fileIndex,
      done: false,
    });
    return { success: true, message: "File uploaded successfully" };
  });
  const graph = scriptedFetch([
    {
      url: /\/drives\/d1\/root\/children/,
      reply: () => jsonReply(200, { value: rootListing }),
    },
    { url: /\/drives\/d1\/items\/p1\?/, reply: () => jsonReply(200, { id: "p1", folder: {} }) },
    {
      method: "POST",
      url: /\/children$/,
      reply: (r) => {
        const body = JSON.parse(typeof r.body === "string" ? r.body : "{}") as { name: string };
        return jsonReply(201, { id: `made-${body.name}`, name: body.name, folder: {} });
      },
    },
    { url: /get-user-data-app/, reply: () => jsonReply(200, {}) },
    { method: "POST", url: /save-user-data-app/, reply: () => jsonReply(200, {}) },
  ]);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => graph.fetch(input as string, init));
});

afterEach(() => {
  // @ts-expect-error -- the stand-in set by a test; jsdom has none of its own
  delete document.elementFromPoint;
  uninstallFakeHost();
  vi.restoreAllMocks();
});

describe("files dropped from the desktop inside the host", () => {
  it("shows where they land while hovering, then uploads the tree and the file into that folder", async () => {
    await mount();
    const folderRow = screen.getByText("Pasta A", { selector: ".entry-name" }).closest("li");
    if (folderRow === null) throw new Error("no row");
    // jsdom has no layout: the point is taken as the folder row's.
    document.elementFromPoint = () => folderRow;
    act(() => {
      host.emit("brivanta://file-drop-hover", {
        paths: ["/home/ana/Entrega"],
        position: { x: 5, y: 5 },
      });
    });
    expect(document.querySelector(".drop-pill")?.textContent).toBe("Salvar na pasta Pasta A");
    expect(folderRow).toHaveAttribute("data-drop-target", "true");
    expect(within(folderRow).getByText("Solte para salvar")).toBeInTheDocument();

    act(() => {
      host.emit("brivanta://file-drop", {
        paths: ["/home/ana/Entrega", "/home/ana/x:y.txt", "/home/ana/.cache/brivanta/drag-cache/z"],
        position: { x: 5, y: 5 },
      });
    });
    await waitFor(() => {
      expect(sent).toHaveLength(2);
    });
    expect(
      sent.map((s) => [s.filePath, s.parentId, s.fileIndex, s.totalFiles, s.targetName]),
    ).toEqual([
      ["/home/ana/Entrega/sub/b.txt", "made-sub", 0, 2, undefined],
      ["/home/ana/x:y.txt", "p1", 1, 2, "x_y.txt"],
    ]);
    await waitFor(() => {
      expect(notes()).toContain("Upload concluído / 2 arquivo(s) enviado(s).");
    });
    // The panel draws its latest state a moment later (an animation frame, at most every 100 ms).
    await waitFor(() => {
      expect(screen.getByRole("status", { name: "Progresso do upload" })).toHaveTextContent(
        "Enviando 2/2: b.txt25%",
      );
    });
    expect(folderRow).toHaveAttribute("data-drop-target", "false");

    // The same set again within 10 s: nothing more.
    act(() => {
      host.emit("brivanta://file-drop", {
        paths: ["/home/ana/x:y.txt", "/home/ana/Entrega"],
        position: { x: 5, y: 5 },
      });
    });
    await act(async () => {
      await Promise.resolve();
    });
    expect(sent).toHaveLength(2);
  });

  it("holds further drops and the hover card while a drop's own question is open", async () => {
    host.handle("upload_file_to_sharepoint", (args) => {
      sent.push(args);
      if (args.conflictBehavior === "fail") throw new Error("nameAlreadyExists: a.txt");
      return { success: true, message: "File uploaded successfully" };
    });
    await mount();
    act(() => {
      host.emit("brivanta://file-drop", { paths: ["/home/ana/a.txt"], position: null });
    });
    const question = await screen.findByRole("dialog");
    expect(question).toHaveAttribute("id", "brivanta-native-upload-conflict-dialog");

    // A second drop and a hover while the question waits: no second batch, no card.
    vi.useFakeTimers();
    try {
      act(() => {
        host.emit("brivanta://file-drop-hover", { paths: ["/home/ana/b.txt"], position: null });
      });
      expect(document.querySelector(".drop-pill")).toBeNull();
      act(() => {
        host.emit("brivanta://file-drop", { paths: ["/home/ana/b.txt"], position: null });
      });
      fireEvent.pointerEnter(row("a.txt"), { clientX: 100, clientY: 100 });
      act(() => {
        vi.advanceTimersByTime(6_000);
      });
      expect(screen.queryByRole("tooltip", { name: "Prévia rápida" })).toBeNull();
    } finally {
      vi.useRealTimers();
    }
    await act(async () => {
      await Promise.resolve();
    });
    expect(sent.map((s) => s.filePath)).toEqual(["/home/ana/a.txt"]);

    // Answered, drops are heard again.
    act(() => {
      within(question).getByRole("button", { name: "Cancelar" }).click();
    });
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
    });
    act(() => {
      host.emit("brivanta://file-drop", { paths: ["/home/ana/c.txt"], position: null });
    });
    await waitFor(() => {
      expect(sent.map((s) => s.filePath)).toEqual(["/home/ana/a.txt", "/home/ana/c.txt"]);
    });
  });

  it("closes the quick filter when the folder it filters is emptied, and drops are heard again", async () => {
    await mount();
    fireEvent.keyDown(document.body, { key: "f", ctrlKey: true });
    expect(screen.getByRole("search", { name: "Filtro rápido" })).toBeInTheDocument();
    rootListing = [];
    fireEvent.click(screen.getByRole("button", { name: "Atualizar" }));
    await waitFor(() => {
      expect(screen.queryByText("a.txt")).toBeNull();
      expect(screen.queryByRole("search", { name: "Filtro rápido" })).toBeNull();
    });
    act(() => {
      host.emit("brivanta://file-drop", { paths: ["/home/ana/novo.txt"], position: null });
    });
    await waitFor(() => {
      expect(sent.map((s) => s.filePath)).toEqual(["/home/ana/novo.txt"]);
    });
    // Listed again, the filter stays closed until asked for.
    rootListing = [{ id: "n", name: "novo.txt", file: {}, size: 1 }];
    fireEvent.click(screen.getByRole("button", { name: "Atualizar" }));
    await screen.findByText("novo.txt");
    expect(screen.queryByRole("search", { name: "Filtro rápido" })).toBeNull();
  });

  it("does nothing while a dialog of the browser is open", async () => {
    await mount(props({ overlayOpen: true }));
    act(() => {
      host.emit("brivanta://file-drop-hover", { paths: ["/home/ana/a.txt"], position: null });
      host.emit("brivanta://file-drop", { paths: ["/home/ana/a.txt"], position: null });
    });
    await act(async () => {
      await Promise.resolve();
    });
    expect(sent).toEqual([]);
    expect(document.querySelector(".drop-pill")).toBeNull();
  });
});

/** A dialog of the page the browser knows nothing of. */
function OtherDialog({ open }: { open: boolean }) {
  return (
    <Modal open={open}>
      <ModalContent>
        <ModalHeader>
          <ModalTitle>Outro diálogo</ModalTitle>
          <ModalDescription>Aberto por outra parte da página.</ModalDescription>
        </ModalHeader>
      </ModalContent>
    </Modal>
  );
}

/** A drag of the entry released over no folder (twice, it brings up the drag-out hint). */
function releasedOverNothing(name: string) {
  dragWithPointer(row(name), null);
}

// Every dialog on the shared modal holds drops, wherever in the page it is drawn.
describe("files dropped while a dialog is open", () => {
  const fromMenu = (entry: string) => () => {
    fireEvent.click(within(row("a.txt")).getByRole("button", { name: "Mais ações para a.txt" }));
    fireEvent.click(screen.getByRole("menuitem", { name: entry }));
  };
  it.each([
    [
      "the zip dialog",
      () => {
        fireEvent.click(within(row("a.txt")).getByRole("checkbox"));
        fireEvent.click(
          within(screen.getByRole("toolbar", { name: "Seleção" })).getByRole("button", {
            name: "Compactar no SharePoint",
          }),
        );
      },
    ],
    [
      "the drag-out hint",
      () => {
        releasedOverNothing("a.txt");
        releasedOverNothing("a.txt");
      },
    ],
    [
      "a dialog of another part of the page",
      () => {
        const other = render(<OtherDialog open />);
        // Escape is the dialog owner's to handle: this one closes.
        window.addEventListener(
          "keydown",
          () => {
            other.rerender(<OtherDialog open={false} />);
          },
          { once: true, capture: true },
        );
      },
    ],
    ["the move dialog", fromMenu("Mover para...")],
    ["the rename dialog", fromMenu("Renomear")],
    ["the share dialog", fromMenu("Compartilhar")],
    [
      // Graph has no answer for the upload here: the action table shows its upload error.
      "a pasted file's upload error",
      () => {
        fireEvent.paste(document.body, {
          clipboardData: { files: [new File(["x"], "colado.txt")], types: ["Files"] },
        });
      },
    ],
  ])("neither highlights nor uploads behind %s", async (_name, open) => {
    await mountBrowser(props(), "a.txt");
    const folderRow = row("Pasta A");
    document.elementFromPoint = () => folderRow;
    open();
    const dialog = await screen.findByRole("dialog");
    act(() => {
      host.emit("brivanta://file-drop-hover", {
        paths: ["/home/ana/b.txt"],
        position: { x: 5, y: 5 },
      });
    });
    expect(document.querySelector(".drop-pill")).toBeNull();
    expect(folderRow).toHaveAttribute("data-drop-target", "false");
    act(() => {
      host.emit("brivanta://file-drop", { paths: ["/home/ana/b.txt"], position: { x: 5, y: 5 } });
    });

    fireEvent.keyDown(dialog, { key: "Escape" });
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
    });
    act(() => {
      host.emit("brivanta://file-drop", { paths: ["/home/ana/c.txt"], position: null });
    });
    await waitFor(() => {
      expect(sent.map((s) => s.filePath)).toEqual(["/home/ana/c.txt"]);
    });
  });
});

describe("an HTML drag of files over the list", () => {
  it("asks for the copy cursor and shows the folder under the pointer", async () => {
    await mount();
    const folderRow = screen.getByText("Pasta A", { selector: ".entry-name" }).closest("li");
    if (folderRow === null) throw new Error("no row");
    document.elementFromPoint = () => folderRow;
    const transfer = { types: ["Files"], files: [], dropEffect: "none" };
    const area = document.querySelector(".browser-body") as Element;
    fireEvent.dragOver(area, { dataTransfer: transfer, clientX: 5, clientY: 5 });
    expect(transfer.dropEffect).toBe("copy");
    expect(document.querySelector(".drop-pill")?.textContent).toBe("Salvar na pasta Pasta A");
  });
});

/** The drop hooks alone, showing `folder`; a drop is heard in the very commit that shows it. */
function DropsShowing({ folder }: { folder: "root" | "p1" }) {
  const listArea = useRef<HTMLDivElement>(null);
  const drag = useDragOver({ listArea, pollCursor: null });
  const root = { id: "root", name: "Documentos" };
  const drops = useFileDrops({
    drag,
    library: { id: "d1", name: "Documentos" },
    folderId: folder,
    folderName: folder === "root" ? "Documentos" : "Pasta A",
    trail: folder === "root" ? [root] : [root, { id: "p1", name: "Pasta A" }],
    shownEntries: [],
    searching: false,
    overlayNow: () => false,
    refreshAll: () => undefined,
  });
  // Declared after the drop hooks: it runs after theirs in the same commit, before any passive
  // effect, as a host event can arrive between a drawing and its passive effects.
  useLayoutEffect(() => {
    if (folder === "p1") {
      host.emit("brivanta://file-drop", { paths: ["/home/ana/agora.txt"], position: null });
    }
  }, [folder]);
  return <div ref={listArea}>{drops.elements}</div>;
}

describe("a drop heard in the commit that shows another folder", () => {
  it("lands in the folder that commit shows", async () => {
    const view = renderWithServices(<DropsShowing folder="root" />);
    // The listeners are in place once the first drawing's effects ran.
    await act(() => Promise.resolve());
    view.rerender(<DropsShowing folder="p1" />);
    await waitFor(() => {
      expect(sent).toHaveLength(1);
    });
    expect(sent[0]).toMatchObject({ filePath: "/home/ana/agora.txt", parentId: "p1" });
  });
});
