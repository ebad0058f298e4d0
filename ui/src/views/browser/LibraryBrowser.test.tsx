import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NAVIGATION_STATE_KEY } from "../../lib/favorites";
import { BrivantaAuthProvider } from "../../services/auth";
import { FavoritesProvider } from "../../services/favorites";
import { GraphClientProvider } from "../../services/graph";
import { NotificationProvider } from "../../services/notifications";
import { graphError, jsonReply, scriptedFetch, type StubRoute } from "../../test/fetchStub";
import { TestSession } from "../../test/session";
import { FOLDER_VIEWS_KEY } from "./folderView/folderViews";
import { LibraryBrowser, type LibraryBrowserProps } from "./LibraryBrowser";
import { browserProps } from "./testProps";

interface Item {
  id: string;
  name: string;
  folder?: object;
  file?: object;
  size?: number;
  lastModifiedDateTime?: string;
  parentPath?: string;
}

// One small library: root → Projetos → 2024; "gone" answers as deleted.
let tree: Record<string, Item[]>;
let items: Record<string, Item>;
let failing: Record<string, Response | undefined>;
let graph: ReturnType<typeof scriptedFetch>;

function folder(id: string, name: string, parentPath = ""): Item {
  return { id, name, folder: { childCount: 1 }, parentPath };
}

function file(id: string, name: string, size: number): Item {
  return { id, name, file: {}, size, lastModifiedDateTime: "2025-02-01T12:00:00Z" };
}

function asGraph(item: Item) {
  const { parentPath, ...rest } = item;
  return { ...rest, parentReference: { path: `/drives/d1/root:${parentPath ?? ""}` } };
}

const routes: StubRoute[] = [
  {
    url: /\/drives\/d1\/(root|items\/([^/?]+))\/children\?/,
    reply: (r) => {
      const id = /items\/([^/?]+)\/children/.exec(r.url)?.[1] ?? "root";
      const failure = failing[id];
      if (failure !== undefined) return failure.clone();
      const children = tree[id];
      if (children === undefined) return graphError(404, "itemNotFound", "Item not found");
      return jsonReply(200, { value: children.map(asGraph) });
    },
  },
  {
    url: /\/drives\/d1\/items\/([^/?]+)\?\$select=/,
    reply: (r) => {
      const id = /items\/([^/?]+)\?/.exec(r.url)?.[1] ?? "";
      const item = items[id];
      return item === undefined
        ? graphError(404, "itemNotFound", "Item not found")
        : jsonReply(200, asGraph(item));
    },
  },
  {
    url: /\/drives\/d1\/root:\//,
    reply: (r) => {
      const path = decodeURIComponent(/root:\/([^?]+)/.exec(r.url)?.[1] ?? "");
      const found = Object.values(items).find(
        (i) => `${i.parentPath ?? ""}/${i.name}`.slice(1) === path,
      );
      return found === undefined
        ? graphError(404, "itemNotFound", "Item not found")
        : jsonReply(200, { id: found.id, name: found.name });
    },
  },
  { url: /get-user-data-app/, reply: () => jsonReply(200, {}) },
  { method: "POST", url: /save-user-data-app/, reply: () => jsonReply(200, {}) },
];

beforeEach(() => {
  const projetos = folder("f-proj", "Projetos");
  const ano = folder("f-2024", "2024", "/Projetos");
  tree = {
    root: [
      file("i-10", "Doc 10.docx", 2048),
      projetos,
      file("i-2", "Doc 2.docx", 10),
      folder("f-arq", "Arquivo"),
    ],
    "f-proj": [ano, file("i-plan", "Plano.docx", 5)],
    "f-2024": [file("i-q1", "Q1.xlsx", 7)],
    "f-arq": [],
  };
  items = { "f-proj": projetos, "f-2024": ano, "f-arq": folder("f-arq", "Arquivo") };
  failing = {};
  graph = scriptedFetch(routes);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => graph.fetch(input as string, init));
});

afterEach(() => {
  vi.restoreAllMocks();
});

function props(overrides: Partial<LibraryBrowserProps> = {}): LibraryBrowserProps {
  return browserProps({ accountName: "Ana Souza", ...overrides });
}

function mount(p: LibraryBrowserProps) {
  const session = new TestSession(true);
  const tree = (q: LibraryBrowserProps) => (
    <BrivantaAuthProvider engine={session}>
      <GraphClientProvider>
        <NotificationProvider>
          <FavoritesProvider>
            <LibraryBrowser {...q} />
          </FavoritesProvider>
        </NotificationProvider>
      </GraphClientProvider>
    </BrivantaAuthProvider>
  );
  const view = render(tree(p));
  return {
    rerender: (q: LibraryBrowserProps) => {
      view.rerender(tree(q));
    },
  };
}

function shownNames(): string[] {
  const list = screen.getByRole("list", { name: "Itens" });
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

function listings(): string[] {
  return graph.requests
    .filter((r) => r.url.includes("/children?"))
    .map((r) => /drives\/d1\/(root|items\/[^/?]+)\/children/.exec(r.url)?.[1] ?? "");
}

async function settled() {
  await waitFor(() => {
    expect(document.querySelector(".library-browser")).toHaveAttribute("aria-busy", "false");
  });
}

describe("LibraryBrowser listing and navigation", () => {
  it("lists the root folders first in name order, opens a folder and comes back without asking again", async () => {
    const p = props();
    mount(p);
    await settled();
    expect(shownNames()).toEqual(["Arquivo", "Projetos", "Doc 2.docx", "Doc 10.docx"]);
    expect(screen.getByText("4 itens • Ana Souza")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Voltar" })).toBeDisabled();

    fireEvent.click(screen.getByRole("button", { name: "Projetos" }));
    await settled();
    expect(shownNames()).toEqual(["2024", "Plano.docx"]);
    expect(trail()).toEqual(["Documentos", "Projetos"]);
    expect(p.onFolderChange).toHaveBeenCalledTimes(1);
    expect(p.onNavigateToFolder).toHaveBeenCalledWith(expect.objectContaining({ id: "f-proj" }));
    expect(JSON.parse(window.localStorage.getItem(NAVIGATION_STATE_KEY) ?? "{}")).toMatchObject({
      currentDriveId: "d1",
      currentFolderId: "f-proj",
      currentFolderName: "Projetos",
    });

    // The server changes meanwhile: Back still shows the listing as it was left.
    tree.root = [file("i-new", "Novo.txt", 1)];
    const before = listings().length;
    fireEvent.click(screen.getByRole("button", { name: "Voltar" }));
    expect(shownNames()).toEqual(["Arquivo", "Projetos", "Doc 2.docx", "Doc 10.docx"]);
    expect(trail()).toEqual(["Documentos"]);
    expect(listings()).toHaveLength(before);

    // The folder left by Back had no saved listing: Forward loads it.
    fireEvent.click(screen.getByRole("button", { name: "Avançar" }));
    await settled();
    expect(shownNames()).toEqual(["2024", "Plano.docx"]);
    expect(listings().at(-1)).toBe("items/f-proj");
  });

  it("jumps along the breadcrumb trail and leaves the current folder as plain text", async () => {
    const p = props();
    mount(p);
    await settled();
    fireEvent.click(screen.getByRole("button", { name: "Projetos" }));
    await settled();
    fireEvent.click(screen.getByRole("button", { name: "2024" }));
    await settled();
    expect(trail()).toEqual(["Documentos", "Projetos", "2024"]);
    const nav = screen.getByRole("navigation", { name: "Caminho" });
    expect(within(nav).queryByRole("button", { name: "2024" })).not.toBeInTheDocument();

    fireEvent.click(within(nav).getByRole("button", { name: "Documentos" }));
    await settled();
    expect(trail()).toEqual(["Documentos"]);
    expect(shownNames()).toContain("Projetos");
    expect(p.onFolderChange).toHaveBeenCalledTimes(3);
    // A breadcrumb jump is no opening of a folder from the listing.
    expect(p.onNavigateToFolder).toHaveBeenCalledTimes(2);
  });

  it("opens the requested folder of the saved navigation state and builds its whole trail", async () => {
    window.localStorage.setItem(
      NAVIGATION_STATE_KEY,
      JSON.stringify({ currentDriveId: "d1", currentFolderId: "f-2024" }),
    );
    mount(props({ initialFolder: { id: "f-2024", name: "2024" } }));
    await settled();
    expect(shownNames()).toEqual(["Q1.xlsx"]);
    await waitFor(() => {
      expect(trail()).toEqual(["Documentos", "Projetos", "2024"]);
    });
    expect(listings()).not.toContain("root");
  });

  it("goes back to the root when a new navigation key arrives", async () => {
    const p = props();
    const view = mount(p);
    await settled();
    fireEvent.click(screen.getByRole("button", { name: "Projetos" }));
    await settled();
    view.rerender({ ...p, navigationKey: 1 });
    await settled();
    expect(trail()).toEqual(["Documentos"]);
    expect(shownNames()).toContain("Arquivo");
  });

  it("starts over at the root of another library, without the earlier library's history", async () => {
    const p = props();
    const view = mount(p);
    await settled();
    fireEvent.click(screen.getByRole("button", { name: "Projetos" }));
    await settled();
    graph = scriptedFetch([
      {
        url: /\/drives\/d2\/root\/children\?/,
        reply: () => jsonReply(200, { value: [asGraph(file("c-1", "Contrato.pdf", 3))] }),
      },
      ...routes,
    ]);
    view.rerender({ ...p, library: { id: "d2", name: "Contratos" } });
    await settled();
    expect(trail()).toEqual(["Contratos"]);
    expect(shownNames()).toEqual(["Contrato.pdf"]);
    expect(screen.getByRole("button", { name: "Voltar" })).toBeDisabled();
  });
});

describe("LibraryBrowser failures and empty folders", () => {
  it("shows the library root without a message when the open folder was deleted", async () => {
    mount(props());
    await settled();
    fireEvent.click(screen.getByRole("button", { name: "Projetos" }));
    await settled();
    delete tree["f-proj"];
    fireEvent.click(screen.getByRole("button", { name: "Atualizar" }));
    await settled();
    expect(trail()).toEqual(["Documentos"]);
    expect(shownNames()).toContain("Arquivo");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("shows a failed listing with a retry that reloads the folder and the libraries", async () => {
    failing.root = graphError(503, "serviceNotAvailable", "Service unavailable");
    const p = props();
    mount(p);
    await settled();
    const alert = screen.getByRole("alert");
    expect(alert).toHaveTextContent("Não foi possível carregar os itens desta pasta.");
    expect(
      screen.getByText("Não foi possível carregar os itens desta pasta. • Ana Souza"),
    ).toBeInTheDocument();

    failing.root = undefined;
    fireEvent.click(within(alert).getByRole("button", { name: "Tentar novamente" }));
    await settled();
    expect(shownNames()).toHaveLength(4);
    expect(p.onReloadLibraries).toHaveBeenCalledTimes(1);
  });

  it("keeps the entries on screen after a failed refresh and says so", async () => {
    mount(props());
    await settled();
    failing.root = graphError(500, "generalException", "boom");
    fireEvent.click(screen.getByRole("button", { name: "Atualizar" }));
    expect(await screen.findByText("Falha ao atualizar")).toBeInTheDocument();
    expect(shownNames()).toHaveLength(4);
  });

  it("offers to create, upload or reload in an empty folder", async () => {
    mount(props());
    await settled();
    fireEvent.click(screen.getByRole("button", { name: "Arquivo" }));
    expect(await screen.findByText("Nenhum item encontrado nesta pasta.")).toBeInTheDocument();
    for (const name of ["Criar pasta", "Fazer upload", "Recarregar"]) {
      expect(screen.getByRole("button", { name })).toBeInTheDocument();
    }
  });

  it("shows the loading state while the first listing runs", async () => {
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    const answer = routes[0];
    if (answer === undefined) throw new Error("no route");
    graph = scriptedFetch([
      { ...answer, reply: async (r) => (await held, answer.reply(r)) },
      ...routes.slice(1),
    ]);
    mount(props());
    expect(await screen.findAllByText("Carregando itens...")).toHaveLength(1);
    expect(screen.getByText("Carregando itens... • Ana Souza")).toBeInTheDocument();
    expect(screen.getByText("Sincronizando")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Atualizar" })).toBeDisabled();
    await act(async () => {
      release();
      await held;
    });
    await settled();
    expect(shownNames()).toHaveLength(4);
  });
});

describe("LibraryBrowser sorting and views", () => {
  it("sorts by size, then flips the direction, and remembers it for the folder", async () => {
    mount(props());
    await settled();
    const bySize = screen.getByRole("button", { name: "Ordenar por tamanho" });
    fireEvent.click(bySize);
    expect(bySize).toHaveTextContent("Tamanho ▼");
    expect(shownNames()).toEqual(["Projetos", "Arquivo", "Doc 10.docx", "Doc 2.docx"]);
    fireEvent.click(bySize);
    expect(bySize).toHaveTextContent("Tamanho ▲");
    expect(shownNames()).toEqual(["Arquivo", "Projetos", "Doc 2.docx", "Doc 10.docx"]);
    expect(JSON.parse(window.localStorage.getItem(FOLDER_VIEWS_KEY) ?? "{}")).toEqual({
      root: { sortKey: "size" },
    });

    // Another folder opens with its own (default) order.
    fireEvent.click(screen.getByRole("button", { name: "Projetos" }));
    await settled();
    expect(screen.getByRole("button", { name: "Ordenar por nome" })).toHaveTextContent("Nome ▲");
  });

  it("opens a folder stored as grid in grid under a list default, and forgets it when set back", async () => {
    window.localStorage.setItem(
      FOLDER_VIEWS_KEY,
      JSON.stringify({ "f-proj": { viewMode: "grid" } }),
    );
    mount(props());
    await settled();
    expect(document.querySelector(".entry-list")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Projetos" }));
    await settled();
    expect(document.querySelector(".entry-grid")).not.toBeNull();
    expect(screen.getByText("Ordenar:")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Lista" }));
    expect(document.querySelector(".entry-list")).not.toBeNull();
    expect(window.localStorage.getItem(FOLDER_VIEWS_KEY)).toBeNull();
  });

  it("shows the date in grid cards only when sorted by modification", async () => {
    mount(props({ defaultViewMode: "grid" }));
    window.localStorage.setItem("brivanta.defaultViewMode", "grid");
    await settled();
    fireEvent.click(screen.getByRole("button", { name: "Grade" }));
    expect(document.querySelectorAll(".entry-detail")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Ordenar por modificação" }));
    expect(document.querySelectorAll(".entry-detail")).toHaveLength(4);
  });
});
