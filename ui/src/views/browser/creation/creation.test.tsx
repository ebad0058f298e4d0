import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DriveSummary, UploadedItem } from "../../../lib/graph";
import {
  BrivantaActions,
  type BrivantaActionTable,
  type CreateFolderRequest,
  type UploadRequest,
} from "../../../services/actions";
import { BrivantaAuthProvider } from "../../../services/auth";
import { FavoritesProvider } from "../../../services/favorites";
import { GraphClientProvider } from "../../../services/graph";
import { NotificationProvider } from "../../../services/notifications";
import { jsonReply, scriptedFetch } from "../../../test/fetchStub";
import { TestSession } from "../../../test/session";
import { LibraryBrowser, type LibraryBrowserProps } from "../LibraryBrowser";
import { browserProps } from "../testProps";

const D1: DriveSummary = { id: "d1", name: "Documentos" };
let listing: object[];
let uploads: UploadRequest[];
let folders: CreateFolderRequest[];
let opened: string[];
let uploadAnswer: (request: UploadRequest) => UploadedItem[];
let folderFails: boolean;

function actionTable(): BrivantaActionTable {
  const none = () => Promise.resolve();
  const open =
    (name: string) =>
    ({ document }: { document: { id: string } }) => {
      opened.push(`${name}:${document.id}`);
      return Promise.resolve();
    };
  return {
    documents: {
      openInApp: open("app"),
      openInWeb: open("web"),
      addToFavorites: none,
      removeFromFavorites: none,
      moveTo: none,
      rename: none,
      download: none,
      delete: none,
    },
    libraries: {
      refresh: none,
      upload: (request) => {
        uploads.push(request);
        return Promise.resolve(uploadAnswer(request));
      },
      createFolder: (request) => {
        folders.push(request);
        return folderFails ? Promise.reject(new Error("409")) : Promise.resolve();
      },
    },
  };
}

const props = browserProps;

async function mount(p: LibraryBrowserProps = props()) {
  render(
    <BrivantaAuthProvider engine={new TestSession(true)}>
      <GraphClientProvider>
        <NotificationProvider>
          <FavoritesProvider>
            <BrivantaActions actions={actionTable()}>
              <LibraryBrowser {...p} />
            </BrivantaActions>
          </FavoritesProvider>
        </NotificationProvider>
      </GraphClientProvider>
    </BrivantaAuthProvider>,
  );
  await screen.findByText("Relatório.docx");
}

async function chooseFromNovo(entry: string) {
  await userEvent.click(screen.getByRole("button", { name: "Novo" }));
  await userEvent.click(within(screen.getByRole("menu", { name: "Novo" })).getByText(entry));
}

function bytesOf(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      resolve(new Uint8Array(reader.result as ArrayBuffer));
    };
    reader.onerror = () => {
      reject(new Error("unreadable"));
    };
    reader.readAsArrayBuffer(blob);
  });
}

function pick(files: File[]) {
  const input = screen.getByTestId("upload-picker");
  fireEvent.change(input, { target: { files } });
}

let graph: ReturnType<typeof scriptedFetch>;
beforeEach(() => {
  window.localStorage.clear();
  listing = [
    { id: "p1", name: "Pasta A", folder: {} },
    { id: "old", name: "Relatório.docx", file: {}, size: 1 },
  ];
  uploads = [];
  folders = [];
  opened = [];
  folderFails = false;
  uploadAnswer = () => [];
  graph = scriptedFetch([
    { url: /\/drives\/d1\/root\/children/, reply: () => jsonReply(200, { value: listing }) },
    { url: /get-user-data-app/, reply: () => jsonReply(200, {}) },
    { method: "POST", url: /save-user-data-app/, reply: () => jsonReply(200, {}) },
  ]);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => graph.fetch(input as string, init));
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("the Novo menu", () => {
  it("offers a folder, then the four kinds with their extensions; Novo and Upload wait while busy", async () => {
    await mount();
    await userEvent.click(screen.getByRole("button", { name: "Novo" }));
    const menu = screen.getByRole("menu", { name: "Novo" });
    expect(
      within(menu)
        .getAllByRole("menuitem")
        .map((b) => b.textContent),
    ).toEqual([
      "Pasta",
      "Documento Word (.docx)",
      "Apresentação PowerPoint (.pptx)",
      "Planilha Excel (.xlsx)",
      "Arquivo de texto (.txt)",
    ]);
    expect(within(menu).getAllByRole("separator")).toHaveLength(1);
  });

  it("keeps Novo and Upload disabled while the browser is busy", async () => {
    await mount(props({ librariesLoading: true }));
    expect(screen.getByRole("button", { name: "Novo" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Upload" })).toBeDisabled();
  });
});

describe("a new folder", () => {
  it("is created in the current folder from the trimmed name, then the list is read again", async () => {
    await mount();
    const reads = graph.requests.length;
    await chooseFromNovo("Pasta");
    const dialog = screen.getByRole("dialog", { name: "Nova Pasta" });
    const field = within(dialog).getByRole("textbox", { name: "Nome da pasta" });
    expect(field).toHaveAttribute("placeholder", "Ex: Projetos 2025");
    const create = within(dialog).getByRole("button", { name: "Criar Pasta" });
    fireEvent.change(field, { target: { value: "   " } });
    expect(create).toBeDisabled();
    fireEvent.change(field, { target: { value: "  Contratos " } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => {
      expect(screen.queryByRole("dialog", { name: "Nova Pasta" })).toBeNull();
    });
    expect(folders).toEqual([{ library: D1, name: "Contratos", parentFolderId: undefined }]);
    await waitFor(() => {
      expect(graph.requests.length).toBeGreaterThan(reads);
    });
    // Cleared after a creation.
    await chooseFromNovo("Pasta");
    expect(screen.getByRole("textbox", { name: "Nome da pasta" })).toHaveValue("");
  });

  it("opens on Ctrl+Shift+N and from the empty folder's Criar pasta", async () => {
    await mount();
    fireEvent.keyDown(document.body, { key: "N", ctrlKey: true, shiftKey: true });
    expect(screen.getByRole("dialog", { name: "Nova Pasta" })).toBeInTheDocument();
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Nome da pasta" }), { key: "Escape" });
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
    });
    listing = [];
    fireEvent.click(screen.getByRole("button", { name: "Atualizar" }));
    fireEvent.click(await screen.findByRole("button", { name: "Criar pasta" }));
    expect(screen.getByRole("dialog", { name: "Nova Pasta" })).toBeInTheDocument();
  });

  it("keeps the dialog and the name when the creation fails, and the name after a cancel", async () => {
    folderFails = true;
    await mount();
    await chooseFromNovo("Pasta");
    fireEvent.change(screen.getByRole("textbox", { name: "Nome da pasta" }), {
      target: { value: "Pasta A" },
    });
    fireEvent.click(screen.getByRole("button", { name: "Criar Pasta" }));
    await waitFor(() => {
      expect(screen.getByRole("button", { name: "Cancelar" })).toBeEnabled();
    });
    expect(folders).toHaveLength(1);
    expect(screen.getByRole("dialog", { name: "Nova Pasta" })).toBeInTheDocument();
    expect(screen.getByRole("textbox", { name: "Nome da pasta" })).toHaveValue("Pasta A");
    fireEvent.click(screen.getByRole("button", { name: "Cancelar" }));
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
    });
    await chooseFromNovo("Pasta");
    expect(screen.getByRole("textbox", { name: "Nome da pasta" })).toHaveValue("Pasta A");
  });
});

describe("a new document", () => {
  it("uploads the blank package under the typed name and opens the item the upload made, not an older namesake", async () => {
    uploadAnswer = () => {
      // Graph kept both: the new item has another name; the listing then holds both.
      listing = [...listing, { id: "new", name: "Relatório 1.docx", file: {}, size: 1 }];
      return [{ id: "new", name: "Relatório 1.docx" }];
    };
    await mount();
    await chooseFromNovo("Documento Word (.docx)");
    const dialog = screen.getByRole("dialog", { name: "Documento Word" });
    const field = within(dialog).getByRole("textbox", { name: "Nome do arquivo" });
    expect(field).toHaveValue("Novo Documento");
    fireEvent.change(field, { target: { value: "Relatório" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Criar" }));
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
    });
    const [request] = uploads;
    const sent = request?.files[0];
    expect(sent?.name).toBe("Relatório.docx");
    expect(sent?.type).toBe(
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    );
    const bytes = await bytesOf(sent as Blob);
    expect([...bytes.slice(0, 2)]).toEqual([0x50, 0x4b]); // a zip
    expect(request?.targetFolderName).toBe("Documentos");
    await waitFor(
      () => {
        expect(opened).toEqual(["app:new"]);
      },
      { timeout: 5000 },
    );
  });

  it("makes an empty text file and does not open it; the web preference opens on the web", async () => {
    window.localStorage.setItem("brivanta.openPreference", "web");
    uploadAnswer = (request) => {
      const name = request.files[0]?.name ?? "";
      listing = [...listing, { id: `id-${name}`, name, file: {}, size: 0 }];
      return [{ id: `id-${name}`, name }];
    };
    await mount();
    await chooseFromNovo("Arquivo de texto (.txt)");
    fireEvent.click(screen.getByRole("button", { name: "Criar" }));
    await waitFor(() => {
      expect(uploads).toHaveLength(1);
    });
    expect(uploads[0]?.files[0]?.name).toBe("Novo Texto.txt");
    expect(uploads[0]?.files[0]?.size).toBe(0);
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
    });
    await chooseFromNovo("Planilha Excel (.xlsx)");
    fireEvent.click(screen.getByRole("button", { name: "Criar" }));
    await waitFor(
      () => {
        expect(opened).toEqual(["web:id-Nova Planilha.xlsx"]);
      },
      { timeout: 5000 },
    );
  });
});

describe("the picker upload", () => {
  it("sends into the folder whose menu asked for it, then into the current folder again", async () => {
    await mount();
    const folderRow = screen.getByText("Pasta A", { selector: ".entry-name" }).closest("li");
    if (folderRow === null) throw new Error("no row");
    fireEvent.contextMenu(folderRow);
    fireEvent.click(screen.getByRole("menuitem", { name: "Upload" }));
    const files = [new File(["a"], "a.txt"), new File(["b"], "b.txt")];
    await act(async () => {
      pick(files);
      await Promise.resolve();
    });
    await waitFor(() => {
      expect(uploads).toHaveLength(1);
    });
    expect(uploads[0]).toMatchObject({ targetFolderId: "p1", targetFolderName: "Pasta A" });
    expect(uploads[0]?.files.map((f) => f.name)).toEqual(["a.txt", "b.txt"]);
    expect(screen.getByTestId("upload-picker")).toHaveValue("");

    // The folder's row button sets the target too; a picker closed without files leaves none behind.
    fireEvent.click(within(folderRow).getByRole("button", { name: "Upload para esta pasta" }));
    fireEvent.click(screen.getByRole("button", { name: "Upload" }));
    await act(async () => {
      pick([new File(["c"], "c.txt")]);
      await Promise.resolve();
    });
    await waitFor(() => {
      expect(uploads).toHaveLength(2);
    });
    expect(uploads[1]).toMatchObject({ targetFolderId: undefined, targetFolderName: "Documentos" });
  });
});
