// The browser's search against the fake services: the requests Graph gets,
// the results with their path lines, going to a result's folder, the filters.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { notificationsShown, renderWithServices } from "../../dialogs/items/testSupport";
import { FavoritesProvider } from "../../services/favorites";
import { DEFAULT_FIXTURE, setUpFakeTenant } from "../../test/fakeTenant";
import { LibraryBrowser, type LibraryBrowserProps } from "./LibraryBrowser";
import { browserProps } from "./testProps";

const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";
const FIXTURE = DEFAULT_FIXTURE as {
  sites: { drives: { items: { name: string; children?: object[] }[] }[] }[];
};
const ODD_FOLDER = "50% #1 + A&B çã";

const fake = setUpFakeTenant({
  fixture: () => {
    const fixture = structuredClone(FIXTURE);
    const reports = fixture.sites[0]?.drives[0]?.items.find((i) => i.name === "Relatórios");
    reports?.children?.push({
      name: ODD_FOLDER,
      children: [
        { name: "Conta çá.xlsx", size: 10 },
        { name: "leia-me.txt", content: "x" },
      ],
    });
    return fixture;
  },
  routeGraph: true,
});

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

function props(overrides: Partial<LibraryBrowserProps> = {}): LibraryBrowserProps {
  return browserProps({
    library: { id: DRIVE, name: "Documentos" },
    accountName: "Ana Souza",
    ...overrides,
  });
}

function mount(p: LibraryBrowserProps) {
  const ui = (q: LibraryBrowserProps) => (
    <FavoritesProvider>
      <LibraryBrowser {...q} />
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

/** Each shown entry as "name" or "name | path line". */
function shown(): string[] {
  const list = screen.queryByRole("list", { name: "Itens" });
  if (list === null) return [];
  return within(list)
    .getAllByRole("listitem")
    .map((li) => {
      const name = li.querySelector(".entry-name")?.textContent ?? "";
      const path = li.querySelector(".entry-path")?.textContent;
      return path === undefined ? name : `${name} | ${path}`;
    });
}

function trail(): string[] {
  const nav = screen.getByRole("navigation", { name: "Caminho" });
  return within(nav)
    .getAllByRole("listitem")
    .map((li) => li.textContent);
}

/** The decoded queries of the search requests since the log was cleared. */
async function searches(): Promise<string[]> {
  return (await fake.requestLog())
    .filter((entry) => entry.path.includes("/search("))
    .map((entry) => /search\(q='(.*)'\)/.exec(entry.path)?.[1] ?? "");
}

function row(name: string): HTMLElement {
  const found = screen
    .getAllByRole("listitem")
    .find((li) => li.querySelector(".entry-name")?.textContent === name);
  if (found === undefined) throw new Error(`no row ${name}`);
  return found;
}

describe("LibraryBrowser search", () => {
  it("searches the library, shows each result's folder and goes to it", async () => {
    const base = props();
    const rerender = mount(base);
    await settled();
    await fake.clearLog();

    const searching = { ...base, searchQuery: "relat", searchScope: "library" };
    rerender(searching);
    await settled();
    expect(await searches()).toEqual(["relat"]);
    expect(shown()).toEqual(["Relatórios | Documentos", "Relatório 2024.xlsx | Relatórios"]);
    expect(screen.getByText("2 resultado(s) • Ana Souza")).toBeInTheDocument();

    fireEvent.click(
      within(row("Relatório 2024.xlsx")).getByRole("button", { name: "Ir para a pasta" }),
    );
    await waitFor(() => {
      expect(trail()).toEqual(["Documentos", "Relatórios"]);
    });
    expect(searching.onLeaveSearch).toHaveBeenCalledTimes(1);
    expect(searching.onFolderChange).not.toHaveBeenCalled();

    // The root view then clears the search: the folder's own entries show.
    rerender({ ...searching, searchQuery: "" });
    await settled();
    expect(shown()).toEqual([
      ODD_FOLDER,
      "Proposta d'Ana.docx",
      "Q1 #2.docx",
      "Relatório 2024.xlsx",
    ]);
  });

  it("Atualizar shows a result renamed meanwhile; the unchanged one keeps its row and selection", async () => {
    mount(props({ searchQuery: "relat", searchScope: "library" }));
    await settled();
    expect(shown()).toEqual(["Relatórios | Documentos", "Relatório 2024.xlsx | Relatórios"]);
    const kept = row("Relatórios");
    fireEvent.click(within(kept).getByRole("checkbox", { name: "Selecionar item" }));

    const { item } = await fake.item({ drive: DRIVE, path: "Relatórios/Relatório 2024.xlsx" });
    const renamed = await fetch(`${fake.graphRoot}/drives/${DRIVE}/items/${item.id}`, {
      method: "PATCH",
      headers: { Authorization: "Bearer x", "Content-Type": "application/json" },
      body: JSON.stringify({ name: "Relatório 2025.xlsx" }),
    });
    expect(renamed.ok).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Atualizar" }));
    await waitFor(() => {
      expect(shown()).toEqual(["Relatórios | Documentos", "Relatório 2025.xlsx | Relatórios"]);
    });
    await settled();
    expect(row("Relatórios")).toBe(kept);
    expect(within(kept).getByRole("checkbox", { name: "Desselecionar item" })).toBeChecked();
  });

  it("goes to a folder whose path holds %, #, +, & and accents, from a result and from a folder result", async () => {
    const base = props({ searchScope: "library", searchQuery: "conta" });
    const rerender = mount(base);
    await settled();
    // "Contratos" is a library, not an item; the file's content is not searched for names.
    expect(shown()).toEqual([`Conta çá.xlsx | Relatórios / ${ODD_FOLDER}`]);

    fireEvent.click(within(row("Conta çá.xlsx")).getByRole("button", { name: "Ir para a pasta" }));
    await waitFor(() => {
      expect(trail()).toEqual(["Documentos", "Relatórios", ODD_FOLDER]);
    });
    rerender({ ...base, searchQuery: "", searchScope: "current" });
    await settled();
    expect(shown()).toEqual(["Conta çá.xlsx", "leia-me.txt"]);

    // A folder result opens through its path, wherever the browser is.
    rerender({ ...base, searchQuery: "50%" });
    await settled();
    expect(shown()).toEqual([`${ODD_FOLDER} | Relatórios`]);
    fireEvent.click(screen.getByRole("button", { name: ODD_FOLDER }));
    await waitFor(() => {
      expect(base.onLeaveSearch).toHaveBeenCalledTimes(2);
    });
    expect(trail()).toEqual(["Documentos", "Relatórios", ODD_FOLDER]);
  });

  it("Pré-visualizar on a folder result opens it through its path, as a click does", async () => {
    const base = props({ searchScope: "library", searchQuery: "50%" });
    mount(base);
    await settled();
    expect(shown()).toEqual([`${ODD_FOLDER} | Relatórios`]);
    fireEvent.contextMenu(row(ODD_FOLDER));
    fireEvent.click(screen.getByRole("menuitem", { name: "Pré-visualizar" }));
    await waitFor(() => {
      expect(trail()).toEqual(["Documentos", "Relatórios", ODD_FOLDER]);
    });
    expect(base.onLeaveSearch).toHaveBeenCalledTimes(1);
  });

  it("asks Graph only outside the current folder's scope, for a type's extensions, and shows names that match", async () => {
    const base = props();
    const rerender = mount(base);
    await settled();
    await fake.clearLog();

    // The current folder's scope filters what is loaded.
    rerender({ ...base, filterType: "excel", searchQuery: "" });
    expect(shown()).toEqual([]);
    rerender({ ...base, filterType: "all", searchQuery: "NOTAS" });
    // A root listing's entries carry no parent path: no path line.
    expect(shown()).toEqual(["notas.txt"]);
    // Folders never ask Graph.
    rerender({ ...base, filterType: "folder", searchScope: "library" });
    await settled();
    expect(shown()).toEqual(["Arquivo morto", "Grandes", "Projetos", "Relatórios"]);
    expect(await searches()).toEqual([]);

    rerender({ ...base, filterType: "excel", searchScope: "library" });
    await settled();
    expect(await searches()).toEqual([
      "filetype:xls OR filetype:xlsx OR filetype:xlsm OR filetype:xlsb OR filetype:xlt OR filetype:xltx OR filetype:xltm OR filetype:xlam OR filetype:csv",
    ]);
    expect(shown()).toEqual([
      `Conta çá.xlsx | Relatórios / ${ODD_FOLDER}`,
      "Relatório 2024.xlsx | Relatórios",
    ]);

    // Graph finds the text inside notas.txt; its name does not hold it, so it is not shown.
    rerender({ ...base, searchQuery: "contratos", searchScope: "library" });
    await settled();
    expect(await searches()).toContain("contratos");
    expect(screen.getByText("Nenhum item encontrado para esta busca.")).toBeInTheDocument();
    expect(screen.getByText("0 resultado(s) • Ana Souza")).toBeInTheDocument();
  });

  it("searches the current folder's subtree", async () => {
    const base = props();
    const rerender = mount(base);
    await settled();
    fireEvent.click(screen.getByRole("button", { name: "Projetos" }));
    await settled();
    rerender({ ...base, searchQuery: "plano", searchScope: "subfolders" });
    await settled();
    expect(shown()).toEqual(["Plano.docx | Projetos / 2024"]);
  });

  it("names a result folder as shown when an entry is dragged over it", async () => {
    const base = props();
    const rerender = mount(base);
    await settled();
    fireEvent.click(screen.getByRole("button", { name: "Projetos" }));
    await settled();
    rerender({ ...base, searchQuery: "relat", searchScope: "library" });
    await waitFor(() => {
      expect(shown()).toEqual(["Relatórios | Documentos", "Relatório 2024.xlsx | Relatórios"]);
    });
    // jsdom has no layout: the test says what lies under the pointer.
    const target = row("Relatórios");
    document.elementFromPoint = () => target;
    try {
      const handle = row("Relatório 2024.xlsx").querySelector(".entry-size") as Element;
      fireEvent.pointerDown(handle, { button: 0, clientX: 100, clientY: 100 });
      fireEvent.pointerMove(window, { clientX: 120, clientY: 120 });
      expect(document.querySelector(".drop-pill")?.textContent).toBe("Mover para Relatórios");
      // Released where no folder is: nothing moves.
      document.elementFromPoint = () => null;
      fireEvent.pointerMove(window, { clientX: 900, clientY: 900 });
      fireEvent.pointerUp(window, { clientX: 900, clientY: 900 });
    } finally {
      // @ts-expect-error -- the stand-in set above; jsdom has none of its own
      delete document.elementFromPoint;
    }
    expect(document.querySelector(".drop-pill")).toBeNull();
  });

  it("a failed search says so and runs again from Tentar novamente", async () => {
    const base = props({ searchQuery: "relat", searchScope: "library" });
    await fake.setFault({ path: "*search(*", status: 500, times: 1 });
    mount(base);
    await settled();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Não foi possível buscar itens. Tente novamente.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Tentar novamente" }));
    await waitFor(() => {
      expect(shown()).toHaveLength(2);
    });
  });

  it("a folder that cannot be found by its path changes nothing", async () => {
    const base = props({ searchQuery: "conta", searchScope: "library" });
    mount(base);
    await settled();
    await fake.setFault({ path: "*/root:/Relat*", status: 404 });
    fireEvent.click(within(row("Conta çá.xlsx")).getByRole("button", { name: "Ir para a pasta" }));
    await waitFor(() => {
      expect(notificationsShown()).toContain(
        "Não foi possível abrir / Não deu para localizar essa pasta. Navegue até ela pela trilha. (error)",
      );
    });
    expect(trail()).toEqual(["Documentos"]);
    expect(base.onLeaveSearch).not.toHaveBeenCalled();
  });
});
