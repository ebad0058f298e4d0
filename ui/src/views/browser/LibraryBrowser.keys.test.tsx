// The browser's keys, quick filter and item clipboard against the fake services.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ActionDialogs } from "../../dialogs/ActionDialogs";
import { notificationsShown, renderWithServices } from "../../dialogs/items/testSupport";
import { installFakeHost, uninstallFakeHost } from "../../host/fake";
import { BrivantaActions } from "../../services/actions";
import { FavoritesProvider } from "../../services/favorites";
import { DEFAULT_FIXTURE, setUpFakeTenant } from "../../test/fakeTenant";
import { LibraryBrowser, type LibraryBrowserProps } from "./LibraryBrowser";
import { browserProps } from "./testProps";

const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";
const OTHER_DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP4QkVb8mT2cRk5yZpLw3nHd";

const fake = setUpFakeTenant({ fixture: () => structuredClone(DEFAULT_FIXTURE), routeGraph: true });

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  uninstallFakeHost();
});

function props(overrides: Partial<LibraryBrowserProps> = {}): LibraryBrowserProps {
  return browserProps({ library: { id: DRIVE, name: "Documentos" }, ...overrides });
}

function mount(p: LibraryBrowserProps) {
  const ui = (q: LibraryBrowserProps) => (
    <FavoritesProvider>
      <BrivantaActions>
        <LibraryBrowser {...q} />
        <ActionDialogs />
      </BrivantaActions>
    </FavoritesProvider>
  );
  const view = renderWithServices(ui(p));
  return (q: LibraryBrowserProps) => {
    view.rerender(ui(q));
  };
}

async function settled() {
  await waitFor(() => {
    expect(document.querySelector(".library-browser")).toHaveAttribute("aria-busy", "false");
  });
}

function shown(): string[] {
  const list = screen.queryByRole("list", { name: "Itens" });
  if (list === null) return [];
  return within(list)
    .getAllByRole("listitem")
    .map((li) => li.querySelector(".entry-name")?.textContent ?? "");
}

function trail(): string[] {
  const nav = screen.getByRole("navigation", { name: "Caminho" });
  return within(nav)
    .getAllByRole("listitem")
    .map((li) => li.textContent);
}

function rowOf(name: string): HTMLElement {
  const found = screen
    .getAllByRole("listitem")
    .find((li) => li.querySelector(".entry-name")?.textContent === name);
  if (found === undefined) throw new Error(`no row ${name}`);
  return found;
}

/** A click on a file row (with Ctrl to add it to the selection). */
function pick(name: string, add = false) {
  fireEvent.click(rowOf(name), { ctrlKey: add });
}

function key(keyName: string, modifiers: { ctrlKey?: boolean; shiftKey?: boolean } = {}) {
  fireEvent.keyDown(document.activeElement ?? document.body, { key: keyName, ...modifiers });
}

async function openFolder(name: string) {
  fireEvent.click(screen.getByRole("button", { name }));
  await waitFor(() => {
    expect(trail().at(-1)).toBe(name);
  });
  await settled();
}

async function exists(path: string, drive = DRIVE): Promise<boolean> {
  try {
    await fake.item({ drive, path });
    return true;
  } catch {
    return false;
  }
}

describe("LibraryBrowser keys", () => {
  it("Ctrl+F opens the quick filter in its text field; it filters, orders by recency and closes with Esc", async () => {
    mount(props());
    await settled();
    key("f", { ctrlKey: true });
    const text = screen.getByRole("textbox", { name: "Pesquisar nesta pasta (nome + extensão)" });
    expect(text).toHaveFocus();

    fireEvent.change(text, { target: { value: "EML" } });
    expect(shown()).toEqual(["Mensagem.eml", "Texto.eml"]);
    // Backspace in the text field edits the text; it is not the browser's.
    key("Backspace");
    expect(trail()).toEqual(["Documentos"]);

    fireEvent.change(text, { target: { value: "" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Filtrar por tipo" }), {
      target: { value: "folders" },
    });
    expect(shown()).toEqual(["Arquivo morto", "Grandes", "Projetos", "Relatórios"]);
    fireEvent.change(screen.getByRole("combobox", { name: "Filtrar por tipo" }), {
      target: { value: "all" },
    });
    fireEvent.click(screen.getByRole("checkbox", { name: "Recentes primeiro" }));
    expect(shown().slice(0, 4).sort()).toEqual([
      "Arquivo morto",
      "Grandes",
      "Projetos",
      "Relatórios",
    ]);

    fireEvent.change(text, { target: { value: "plano" } });
    fireEvent.keyDown(text, { key: "Escape" });
    expect(screen.queryByRole("search", { name: "Filtro rápido" })).not.toBeInTheDocument();
    expect(shown()).toHaveLength(9);

    // Opened again: the text is gone, the kind and the order stay.
    key("F", { ctrlKey: true });
    expect(
      screen.getByRole("textbox", { name: "Pesquisar nesta pasta (nome + extensão)" }),
    ).toHaveValue("");
    expect(screen.getByRole("checkbox", { name: "Recentes primeiro" })).toBeChecked();
    fireEvent.click(screen.getByRole("button", { name: "Fechar (Esc)" }));
    expect(screen.queryByRole("search", { name: "Filtro rápido" })).not.toBeInTheDocument();
  });

  it("F2, Delete and Backspace act on the selection and the trail; Ctrl+A selects the whole folder", async () => {
    const p = props();
    mount(p);
    await settled();
    key("F2");
    expect(screen.queryByText("Renomear Item")).not.toBeInTheDocument();
    pick("notas.txt");
    pick("Plano.docx", true);
    key("F2");
    expect(screen.queryByText("Renomear Item")).not.toBeInTheDocument();
    key("Delete");
    expect(await screen.findByText(/Tem certeza que deseja excluir 2 itens/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Cancelar" }));

    pick("notas.txt");
    key("F2");
    expect(await screen.findByText("Renomear Item")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Cancelar" }));
    await waitFor(() => {
      expect(screen.queryByText("Renomear Item")).not.toBeInTheDocument();
    });

    key("a", { ctrlKey: true });
    expect(p.onSelectionCountChange).toHaveBeenLastCalledWith(9);

    await openFolder("Projetos");
    key("Backspace");
    await waitFor(() => {
      expect(trail()).toEqual(["Documentos"]);
    });
    await settled();
    key("Backspace");
    expect(trail()).toEqual(["Documentos"]);
  });

  it("with a menu open the keys that always act still do, the others wait; in a dialog none acts", async () => {
    const p = props();
    mount(p);
    await settled();
    pick("notas.txt");
    fireEvent.contextMenu(rowOf("notas.txt"));
    expect(screen.getByRole("menu")).toBeInTheDocument();
    const reloads = vi.mocked(p.onReloadLibraries).mock.calls.length;
    key("F5");
    expect(p.onReloadLibraries).toHaveBeenCalledTimes(reloads + 1);
    key("a", { ctrlKey: true });
    expect(p.onSelectionCountChange).toHaveBeenLastCalledWith(9);
    key("Delete");
    key("F2");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(screen.queryByText("Renomear Item")).not.toBeInTheDocument();

    fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    await waitFor(() => {
      expect(screen.queryByRole("menu")).not.toBeInTheDocument();
    });
    pick("notas.txt");
    key("Delete");
    const dialog = await screen.findByRole("dialog");
    expect(dialog).toContainElement(document.activeElement as HTMLElement);
    // Inside the dialog, select-all and the quick filter are not the browser's.
    key("a", { ctrlKey: true });
    key("f", { ctrlKey: true });
    expect(p.onSelectionCountChange).toHaveBeenLastCalledWith(1);
    expect(screen.queryByRole("search", { name: "Filtro rápido" })).not.toBeInTheDocument();
  });

  it("cut and paste into another folder moves the entry; the clipboard is then empty", async () => {
    mount(props());
    await settled();
    pick("notas.txt");
    key("x", { ctrlKey: true });
    expect(notificationsShown()).toContain(
      "Itens recortados / 1 item(s) pronto(s) para mover. (info)",
    );
    await openFolder("Relatórios");
    key("v", { ctrlKey: true });
    await waitFor(() => {
      expect(shown()).toContain("notas.txt");
    });
    expect(await exists("/Relatórios/notas.txt")).toBe(true);
    expect(await exists("/notas.txt")).toBe(false);
    expect(notificationsShown()).toContain(
      "Movimentação concluída / 1 item(s) movido(s). (success)",
    );

    const before = notificationsShown().length;
    key("v", { ctrlKey: true });
    expect(notificationsShown()).toHaveLength(before);
  });

  it("a conflict in the middle of a cut opens the dialog; renaming pastes that entry, the third stays; Ctrl+Z brings both back", async () => {
    mount(props());
    await settled();
    pick("foto.jpg");
    pick("Plano.docx", true);
    pick("notas.txt", true);
    key("X", { ctrlKey: true });
    await openFolder("Projetos");
    await openFolder("2024");
    key("v", { ctrlKey: true });

    const dialog = await screen.findByRole("dialog", { name: "Conflito (Igual)" });
    expect(dialog).toHaveTextContent(
      "Já existe um item chamado Plano.docx em 2024. O que deseja fazer?",
    );
    expect(within(dialog).getByRole("textbox", { name: "Novo nome" })).toHaveValue(
      "Plano (1).docx",
    );
    expect(await exists("/Projetos/2024/foto.jpg")).toBe(true);
    expect(await exists("/notas.txt")).toBe(true);
    expect(notificationsShown().some((n) => n.startsWith("Movimentação concluída"))).toBe(false);

    fireEvent.click(within(dialog).getByRole("button", { name: "Renomear e colar" }));
    await waitFor(() => {
      expect(shown()).toContain("Plano (1).docx");
    });
    expect(await exists("/Plano.docx")).toBe(false);
    expect(notificationsShown()).toContain(
      'Movido com novo nome / O item foi movido como "Plano (1).docx". (success)',
    );
    expect(await exists("/notas.txt")).toBe(true);

    key("z", { ctrlKey: true });
    await waitFor(() => {
      expect(notificationsShown()).toContain(
        "Desfeito / 2 item(s) retornaram para a pasta anterior. (success)",
      );
    });
    expect(await exists("/foto.jpg")).toBe(true);
    expect(await exists("/Plano (1).docx")).toBe(true);
    expect(await exists("/Projetos/2024/foto.jpg")).toBe(false);
    expect(await exists("/Projetos/2024/Plano.docx")).toBe(true);
  });

  it("replacing on a conflict deletes the existing entry first; Ctrl+Z moves the entry back", async () => {
    mount(props());
    await settled();
    pick("Plano.docx");
    key("x", { ctrlKey: true });
    await openFolder("Projetos");
    await openFolder("2024");
    const existing = (await fake.item({ drive: DRIVE, path: "/Projetos/2024/Plano.docx" })).item.id;
    key("v", { ctrlKey: true });
    const dialog = await screen.findByRole("dialog", { name: "Conflito (Igual)" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Substituir o que já existe" }));
    await waitFor(() => {
      expect(notificationsShown()).toContain(
        'Substituído / O item "Plano.docx" substituiu o existente. (success)',
      );
    });
    const now = (await fake.item({ drive: DRIVE, path: "/Projetos/2024/Plano.docx" })).item.id;
    expect(now).not.toBe(existing);
    expect(await exists("/Plano.docx")).toBe(false);

    key("z", { ctrlKey: true });
    await waitFor(() => {
      expect(notificationsShown()).toContain(
        "Desfeito / 1 item(s) retornaram para a pasta anterior. (success)",
      );
    });
    expect((await fake.item({ drive: DRIVE, path: "/Plano.docx" })).item.id).toBe(now);
    expect(await exists("/Projetos/2024/Plano.docx")).toBe(false);
  });

  it("pasting into another library is refused and moves nothing", async () => {
    const p = props();
    const rerender = mount(p);
    await settled();
    pick("notas.txt");
    key("x", { ctrlKey: true });
    rerender({ ...p, library: { id: OTHER_DRIVE, name: "Contratos" } });
    await settled();
    key("v", { ctrlKey: true });
    expect(notificationsShown()).toContain(
      "Não foi possível colar / Cole apenas dentro da mesma biblioteca. (warning)",
    );
    expect(await exists("/notas.txt")).toBe(true);
  });

  it("files pasted from the system clipboard upload into the current folder, unless entries were cut", async () => {
    mount(props());
    await settled();
    pick("notas.txt");
    key("x", { ctrlKey: true });
    const pasted = (name: string) => ({
      clipboardData: { files: [new File(["colado"], name)], types: ["Files"] },
    });
    fireEvent.paste(document.body, pasted("ignorado.txt"));
    await openFolder("Relatórios");
    key("v", { ctrlKey: true });
    await waitFor(() => {
      expect(shown()).toContain("notas.txt");
    });

    fireEvent.paste(document.body, pasted("colado.txt"));
    await waitFor(() => {
      expect(shown()).toContain("colado.txt");
    });
    expect((await fake.item({ drive: DRIVE, path: "/Relatórios/colado.txt" })).content?.size).toBe(
      6,
    );
    expect(await exists("/ignorado.txt")).toBe(false);
    expect(await exists("/Relatórios/ignorado.txt")).toBe(false);
  });

  it("inside the host, the files a file manager copied go up as a drop's batch, folders with their tree", async () => {
    const host = installFakeHost();
    host.clipboardFiles = ["/home/ana/Relatório final.txt", "/home/ana/Pasta"];
    const uploads: string[] = [];
    const taken = new Set<string>();
    host
      .handle("list_local_folder_tree", ({ folderPath }) => {
        if (folderPath !== "/home/ana/Pasta") throw new Error("not a folder");
        return {
          rootName: "Pasta",
          dirs: ["sub"],
          files: [
            { relativePath: "a.txt", absolutePath: "/home/ana/Pasta/a.txt", size: 1 },
            { relativePath: "sub/b.txt", absolutePath: "/home/ana/Pasta/sub/b.txt", size: 1 },
          ],
          totalFiles: 2,
          totalBytes: 2,
          skipped: [],
        };
      })
      .handle(
        "upload_file_to_sharepoint",
        ({ filePath, driveId, parentId, fileIndex, totalFiles, conflictBehavior }) => {
          uploads.push(
            `${filePath} -> ${driveId === DRIVE ? "" : driveId}${parentId} ${String(fileIndex)}/${String(totalFiles)} ${conflictBehavior}`,
          );
          if (conflictBehavior === "fail" && taken.has(filePath)) {
            throw new Error("nameAlreadyExists: the name is taken");
          }
          taken.add(filePath);
          return { success: true, message: "" };
        },
      );
    mount(props());
    await settled();
    await openFolder("Projetos");
    const projetos = (await fake.item({ drive: DRIVE, path: "/Projetos" })).item.id;

    fireEvent.paste(document.body, { clipboardData: { files: [], types: ["text/uri-list"] } });
    await waitFor(() => {
      expect(notificationsShown()).toContain(
        "Upload concluído / 3 arquivo(s) enviado(s). (success)",
      );
    });
    const pasta = (await fake.item({ drive: DRIVE, path: "/Projetos/Pasta" })).item.id;
    const sub = (await fake.item({ drive: DRIVE, path: "/Projetos/Pasta/sub" })).item.id;
    expect(uploads).toEqual([
      `/home/ana/Relatório final.txt -> ${projetos} 0/3 fail`,
      `/home/ana/Pasta/a.txt -> ${pasta} 1/3 fail`,
      `/home/ana/Pasta/sub/b.txt -> ${sub} 2/3 fail`,
    ]);

    // The same file pasted again meets its own name: the drop's conflict question decides.
    host.clipboardFiles = ["/home/ana/Relatório final.txt"];
    uploads.length = 0;
    fireEvent.paste(document.body, { clipboardData: { files: [], types: ["text/uri-list"] } });
    const question = await waitFor(() => {
      const dialog = document.getElementById("brivanta-native-upload-conflict-dialog");
      expect(dialog).not.toBeNull();
      return dialog as HTMLElement;
    });
    expect(question).toHaveTextContent("O arquivo Relatório final.txt já existe em Projetos.");
    fireEvent.click(within(question).getByRole("button", { name: "Salvar por cima" }));
    await waitFor(() => {
      expect(uploads).toEqual([
        `/home/ana/Relatório final.txt -> ${projetos} 0/1 fail`,
        `/home/ana/Relatório final.txt -> ${projetos} 0/1 replace`,
      ]);
    });
    await waitFor(() => {
      expect(notificationsShown()).toContain(
        "Upload concluído / 1 arquivo(s) enviado(s). (success)",
      );
    });

    // What the host refused to grant (another program may have put anything on the clipboard)
    // goes up as nothing and is named in the summary.
    host.clipboardFiles = [];
    host.clipboardRefused = [
      {
        path: "/home/ana/.ssh",
        reason: "Arquivos e pastas ocultos da pasta pessoal não são enviados.",
      },
    ];
    uploads.length = 0;
    fireEvent.paste(document.body, { clipboardData: { files: [], types: ["text/uri-list"] } });
    await waitFor(() => {
      expect(notificationsShown()).toContain(
        "Nada foi enviado / /home/ana/.ssh: Arquivos e pastas ocultos da pasta pessoal não são enviados. (error)",
      );
    });
    expect(uploads).toEqual([]);

    // In a text field the paste is the field's.
    const before = host.callsOf("clipboard.read_file_paths").length;
    key("f", { ctrlKey: true });
    fireEvent.paste(
      screen.getByRole("textbox", { name: "Pesquisar nesta pasta (nome + extensão)" }),
      {
        clipboardData: { files: [], types: ["text/uri-list"] },
      },
    );
    expect(host.callsOf("clipboard.read_file_paths")).toHaveLength(before);
  });
});
