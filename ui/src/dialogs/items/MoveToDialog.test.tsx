import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { LibraryEntry } from "../../lib/graph";
import { bodyText, graphError, jsonReply, type StubRequest } from "../../test/fetchStub";
import { MoveToDialog } from "./MoveToDialog";
import { entry, notificationsShown, renderWithServices, stubGraph } from "./testSupport";

afterEach(() => {
  vi.restoreAllMocks();
});

const FOLDERS: Readonly<Record<string, readonly LibraryEntry[]>> = {
  root: [
    entry("f-z", "Zeta", "folder"),
    entry("doc", "Ata.docx"),
    entry("f-c", "Contratos", "folder"),
    entry("f-a", "Arquivo", "folder"),
  ],
  "f-c": [entry("f-c1", "2025", "folder"), entry("old", "Plano.docx")],
  "f-c1": [],
  // "f-gone" cannot be listed.
  "f-a": [entry("f-gone", "Perdida", "folder")],
};

function graphItem(e: LibraryEntry) {
  return { id: e.id, name: e.name, ...(e.kind === "folder" ? { folder: {} } : { file: {} }) };
}

/** A library of the folders above; moves answer through `onMove`. */
function library(onMove: (request: StubRequest) => Response = () => jsonReply(200, {})) {
  return stubGraph([
    {
      url: /\/drives\/d1\/(root|items\/[^/]+)\/children\?/,
      reply: (r) => {
        const folder = /items\/([^/]+)\/children/.exec(r.url)?.[1] ?? "root";
        const list = FOLDERS[folder];
        return list === undefined
          ? graphError(500, "generalException", "boom")
          : jsonReply(200, { value: list.map(graphItem) });
      },
    },
    { method: "PATCH", url: /\/drives\/d1\/items\/[^/]+$/, reply: onMove },
    {
      method: "DELETE",
      url: /\/drives\/d1\/items\/[^/]+$/,
      reply: () => new Response(null, { status: 204 }),
    },
  ]);
}

function open(items: { sourceItem?: LibraryEntry; sourceItems?: LibraryEntry[] }) {
  const onClose = vi.fn();
  const onSuccess = vi.fn();
  const props = { onClose, onSuccess, currentDriveId: "d1", ...items };
  const view = renderWithServices(<MoveToDialog isOpen {...props} />);
  return { ...view, props, onClose, onSuccess };
}

async function folderNames(): Promise<string[]> {
  const list = await screen.findByRole("listbox", { name: "Subpastas" });
  return within(list)
    .getAllByRole("option")
    .map((o) => o.textContent);
}

const crumbs = () =>
  within(screen.getByRole("navigation", { name: "Pastas" }))
    .getAllByRole("button")
    .filter((b) => b.getAttribute("aria-label") !== "Voltar")
    .map((b) => b.getAttribute("aria-label") ?? b.textContent);

describe("MoveToDialog", () => {
  it("lists the sub-folders by name and browses with double click, crumbs and Voltar", async () => {
    const graph = library();
    open({ sourceItem: entry("doc", "Ata.docx") });
    expect(screen.getByRole("dialog", { name: 'Mover "Ata.docx"' })).toHaveTextContent(
      "Escolha o destino para o item selecionado.",
    );
    expect(screen.getByText("Carregando pastas...")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Mover aqui" })).toBeDisabled();
    expect(await folderNames()).toEqual(["Arquivo", "Contratos", "Zeta"]);
    expect(screen.getByText("Destino: Início")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Voltar" })).toBeDisabled();

    fireEvent.click(screen.getByRole("option", { name: "Contratos" }));
    expect(screen.getByRole("option", { name: "Contratos" })).toHaveAttribute(
      "aria-selected",
      "true",
    );
    expect(screen.getByText("Destino: Contratos")).toBeInTheDocument();

    fireEvent.doubleClick(screen.getByRole("option", { name: "Contratos" }));
    expect(await folderNames()).toEqual(["2025"]);
    expect(crumbs()).toEqual(["Início", "Contratos"]);
    expect(screen.getByText("Destino: Contratos")).toBeInTheDocument();

    fireEvent.doubleClick(screen.getByRole("option", { name: "2025" }));
    expect(await screen.findByText("Esta pasta está vazia de subpastas.")).toBeInTheDocument();
    expect(crumbs()).toEqual(["Início", "Contratos", "2025"]);

    fireEvent.click(screen.getByRole("button", { name: "Voltar" }));
    expect(await folderNames()).toEqual(["2025"]);
    fireEvent.click(screen.getByRole("button", { name: "Início" }));
    expect(await folderNames()).toEqual(["Arquivo", "Contratos", "Zeta"]);
    expect(crumbs()).toEqual(["Início"]);
    expect(graph.calls().map((c) => /(root|items\/[^/]+)\/children/.exec(c)?.[1])).toEqual([
      "root",
      "items/f-c",
      "items/f-c1",
      "items/f-c",
      "root",
    ]);
  });

  it("reports a folder that cannot be listed and shows it as empty", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    library();
    open({ sourceItem: entry("doc", "Ata.docx") });
    fireEvent.doubleClick(await screen.findByRole("option", { name: "Arquivo" }));
    fireEvent.doubleClick(await screen.findByRole("option", { name: "Perdida" }));

    expect(await screen.findByText("Esta pasta está vazia de subpastas.")).toBeInTheDocument();
    expect(notificationsShown()).toEqual(["Erro / Não foi possível carregar as pastas. (error)"]);
    expect(console.error).toHaveBeenCalledWith("Failed to load folders", expect.anything());
  });

  it.each([
    [
      "another folder opened in it",
      async () => {
        fireEvent.click(screen.getByRole("button", { name: "Voltar" }));
        expect(await folderNames()).toEqual(["Arquivo", "Contratos", "Zeta"]);
      },
    ],
    [
      "the dialog closed and opened again",
      async (view: ReturnType<typeof open>) => {
        view.rerender(<MoveToDialog isOpen={false} {...view.props} />);
        view.rerender(<MoveToDialog isOpen {...view.props} />);
        expect(await folderNames()).toEqual(["Arquivo", "Contratos", "Zeta"]);
      },
    ],
  ])("a folder's listing that fails after %s changes nothing", async (_case, moveOn) => {
    let fail!: () => void;
    const failed = new Promise<void>((resolve) => {
      fail = resolve;
    });
    let answered = false;
    stubGraph([
      {
        url: /\/drives\/d1\/items\/f-c\/children\?/,
        reply: async () => {
          await failed;
          setTimeout(() => {
            answered = true;
          }, 0);
          return graphError(500, "generalException", "boom");
        },
      },
      {
        url: /\/drives\/d1\/root\/children\?/,
        reply: () => jsonReply(200, { value: FOLDERS.root?.map(graphItem) }),
      },
    ]);
    const view = open({ sourceItem: entry("doc", "Ata.docx") });
    fireEvent.doubleClick(await screen.findByRole("option", { name: "Contratos" }));
    await moveOn(view);
    fail();
    await waitFor(() => {
      expect(answered).toBe(true);
    });
    expect(await folderNames()).toEqual(["Arquivo", "Contratos", "Zeta"]);
    expect(notificationsShown()).toEqual([]);
  });

  it("refuses to move a folder into itself", async () => {
    const graph = library();
    open({ sourceItems: [entry("doc", "Ata.docx"), entry("f-c", "Contratos", "folder")] });
    expect(screen.getByRole("dialog", { name: "Mover 2 itens" })).toBeInTheDocument();
    fireEvent.click(await screen.findByRole("option", { name: "Contratos" }));
    fireEvent.click(screen.getByRole("button", { name: "Mover aqui" }));

    await waitFor(() => {
      expect(notificationsShown()).toEqual([
        "Ação inválida / Você não pode mover um item para dentro dele mesmo. (warning)",
      ]);
    });
    expect(graph.requests.filter((r) => r.method === "PATCH")).toEqual([]);
    expect(screen.getByRole("dialog", { name: "Mover 2 itens" })).toBeInTheDocument();
  });

  it("moves into the selected folder, settling a conflict by keeping both", async () => {
    let moves = 0;
    const graph = library(() =>
      moves++ === 0
        ? graphError(409, "nameAlreadyExists", "Name already exists")
        : jsonReply(200, {}),
    );
    const { onClose, onSuccess } = open({ sourceItem: entry("p", "Plano.docx") });
    fireEvent.click(await screen.findByRole("option", { name: "Contratos" }));
    fireEvent.click(screen.getByRole("button", { name: "Mover aqui" }));

    const question = await screen.findByRole("dialog", { name: "Arquivo já existe" });
    expect(question).toHaveAttribute("id", "brivanta-move-conflict-dialog");
    expect(question).toHaveClass("item-dialog-raised");
    expect(question).toHaveTextContent("O arquivo Plano.docx já existe em Contratos.");
    expect(question).toHaveTextContent("Escolha como resolver o conflito ao mover.");
    // The move dialog stays busy below the question.
    const mover = document.querySelector<HTMLElement>(".move-dialog");
    expect(mover).not.toBeNull();
    expect(
      within(mover ?? document.body).getByRole("button", { hidden: true, name: "Cancelar" }),
    ).toBeDisabled();
    fireEvent.click(within(question).getByRole("button", { name: "Manter ambos" }));

    await waitFor(() => {
      expect(onSuccess).toHaveBeenCalledTimes(1);
    });
    expect(onClose).toHaveBeenCalledTimes(1);
    const patches = graph.requests
      .filter((r) => r.method === "PATCH")
      .map((r) => JSON.parse(bodyText(r)) as unknown);
    expect(patches).toEqual([
      { parentReference: { id: "f-c" } },
      { parentReference: { id: "f-c" }, name: "Plano (1).docx" },
    ]);
    expect(notificationsShown()).toEqual(["Sucesso / 1 item(ns) movido(s) com sucesso. (success)"]);
  });

  it("takes Escape on the conflict question as its cancel, not as closing the move", async () => {
    library(() => graphError(409, "nameAlreadyExists", "Name already exists"));
    const { onClose, onSuccess } = open({ sourceItem: entry("p", "Plano.docx") });
    await folderNames();
    fireEvent.click(screen.getByRole("button", { name: "Mover aqui" }));

    const question = await screen.findByRole("dialog", { name: "Arquivo já existe" });
    expect(question).toHaveTextContent("O arquivo Plano.docx já existe em Início.");
    // A person presses Escape once the question has taken the focus and shows above the move's
    // dialog. The question appears while the move runs, outside React's act(), and Radix listens
    // for Escape in the top dialog only from a render after the one that moved the focus there.
    await waitFor(() => {
      expect(question).toContainElement(document.activeElement as HTMLElement);
      expect(question).toHaveStyle({ pointerEvents: "auto" });
      const behind = screen.getAllByRole("dialog", { hidden: true }).filter((d) => d !== question);
      expect(behind).toHaveLength(1);
      expect(behind[0]).toHaveStyle({ pointerEvents: "none" });
    });
    fireEvent.keyDown(question, { key: "Escape" });

    await waitFor(() => {
      expect(notificationsShown()).toEqual(["Cancelado / Movimentação cancelada. (info)"]);
    });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onSuccess).not.toHaveBeenCalled();
  });

  it("moves to the library root as a path reference and closes on Escape", async () => {
    const graph = library();
    const { onClose, rerender, props } = open({ sourceItem: entry("p", "Plano.docx") });
    fireEvent.doubleClick(await screen.findByRole("option", { name: "Contratos" }));
    await folderNames();

    rerender(<MoveToDialog isOpen={false} {...props} />);
    rerender(<MoveToDialog isOpen {...props} />);
    expect(await folderNames()).toEqual(["Arquivo", "Contratos", "Zeta"]);
    expect(crumbs()).toEqual(["Início"]);
    fireEvent.click(screen.getByRole("button", { name: "Mover aqui" }));
    await waitFor(() => {
      expect(onClose).toHaveBeenCalledTimes(1);
    });
    const patch = graph.requests.find((r) => r.method === "PATCH");
    expect(JSON.parse(bodyText(patch))).toEqual({ parentReference: { path: "/drives/d1/root" } });

    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
