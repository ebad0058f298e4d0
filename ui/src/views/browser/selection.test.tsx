import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fileIcon } from "../../components/fileIcon";
import type { DriveSummary } from "../../lib/graph";
import { SETTING_KEYS } from "../../lib/settings";
import type { BrivantaActionTable } from "../../services/actions";
import { jsonReply, scriptedFetch } from "../../test/fetchStub";
import type { LibraryBrowserProps } from "./LibraryBrowser";
import { browserProps, mountBrowser, notes, row } from "./testProps";

// Each row draws its icon: the calls tell which rows were drawn.
vi.mock("../../components/fileIcon", async (importOriginal) => {
  const original = await importOriginal<typeof import("../../components/fileIcon")>();
  return { ...original, fileIcon: vi.fn(original.fileIcon) };
});

// Root of d1: two folders and four files; d2 holds one file.
const LISTINGS: Record<string, object[]> = {
  d1: [
    { id: "p1", name: "Pasta A", folder: {} },
    { id: "p2", name: "Pasta B", folder: {} },
    { id: "a", name: "a.txt", file: {}, size: 1 },
    { id: "b", name: "b.docx", file: {}, size: 2, webUrl: "https://host/s/b.docx" },
    { id: "c", name: "c.txt", file: {}, size: 3 },
    { id: "d", name: "d.txt", file: {}, size: 4 },
  ],
  d2: [{ id: "z", name: "z.txt", file: {}, size: 1 }],
};

type Recorded = [string, string, string];
let recorded: Recorded[];
let graph: ReturnType<typeof scriptedFetch>;

/** A replacement table that records each call as [action, library id, entry id]. */
function recorder(): BrivantaActionTable {
  const record =
    (name: string) =>
    ({ library, document }: { library: DriveSummary; document: { id: string } }) => {
      recorded.push([name, library.id, document.id]);
      return Promise.resolve();
    };
  const none = () => Promise.resolve();
  return {
    documents: {
      openInApp: record("openInApp"),
      openInWeb: record("openInWeb"),
      addToFavorites: record("addToFavorites"),
      removeFromFavorites: record("removeFromFavorites"),
      moveTo: record("moveTo"),
      rename: record("rename"),
      download: record("download"),
      delete: record("delete"),
    },
    libraries: { refresh: none, upload: () => Promise.resolve([]), createFolder: none },
  };
}

const props = browserProps;
const mount = (p: LibraryBrowserProps = props()) =>
  mountBrowser(p, "d.txt", { actions: recorder() });

function selectedNames(): string[] {
  return screen
    .getAllByRole("listitem")
    .filter((li) => li.dataset.selected === "true")
    .map((li) => li.querySelector(".entry-name")?.textContent ?? "");
}

function checkbox(name: string): HTMLElement {
  return within(row(name)).getByRole("checkbox");
}

beforeEach(() => {
  recorded = [];
  window.localStorage.clear();
  graph = scriptedFetch([
    {
      url: /\/drives\/(d1|d2)\/root\/children/,
      reply: (r) => jsonReply(200, { value: LISTINGS[/drives\/(d\d)/.exec(r.url)?.[1] ?? ""] }),
    },
    { url: /\/drives\/d1\/items\/p\d\/children/, reply: () => jsonReply(200, { value: [] }) },
    { url: /get-user-data-app/, reply: () => jsonReply(200, {}) },
    { method: "POST", url: /save-user-data-app/, reply: () => jsonReply(200, {}) },
  ]);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => graph.fetch(input as string, init));
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("selecting entries", () => {
  it.each<[string, [string, object][], string[]]>([
    [
      "a click selects the file alone",
      [
        ["a.txt", {}],
        ["c.txt", {}],
      ],
      ["c.txt"],
    ],
    [
      "Ctrl adds",
      [
        ["a.txt", {}],
        ["c.txt", { ctrlKey: true }],
      ],
      ["a.txt", "c.txt"],
    ],
    [
      "Ctrl on a selected file removes it",
      [
        ["a.txt", {}],
        ["a.txt", { ctrlKey: true }],
      ],
      [],
    ],
    [
      "Shift ranges over the visible files",
      [
        ["a.txt", {}],
        ["d.txt", { shiftKey: true }],
      ],
      ["a.txt", "b.docx", "c.txt", "d.txt"],
    ],
  ])("%s", async (_case, clicks, expected) => {
    await mount();
    for (const [name, modifiers] of clicks) fireEvent.click(row(name), modifiers);
    expect(selectedNames()).toEqual(expected);
  });

  it("ranges over folders too from a checkbox, and select-all toggles the visible entries", async () => {
    const onSelectionCountChange = vi.fn();
    await mount(props({ onSelectionCountChange }));
    fireEvent.click(checkbox("Pasta A"));
    fireEvent.click(checkbox("a.txt"), { shiftKey: true });
    expect(selectedNames()).toEqual(["Pasta A", "Pasta B", "a.txt"]);

    fireEvent.click(screen.getByRole("checkbox", { name: "Selecionar todos (visíveis)" }));
    expect(selectedNames()).toHaveLength(6);
    expect(onSelectionCountChange).toHaveBeenLastCalledWith(6);
    fireEvent.click(screen.getByRole("checkbox", { name: "Desmarcar todos (visíveis)" }));
    expect(selectedNames()).toEqual([]);
    expect(onSelectionCountChange).toHaveBeenLastCalledWith(0);
  });

  it("clears the selection when another library is shown", async () => {
    const rerender = await mount();
    fireEvent.click(row("a.txt"));
    fireEvent.click(row("b.docx"), { ctrlKey: true });
    expect(screen.getByRole("toolbar", { name: "Seleção" })).toHaveTextContent("2 selecionados");
    rerender(props({ library: { id: "d2", name: "Outra" } }));
    await screen.findByText("z.txt");
    expect(screen.queryByRole("toolbar", { name: "Seleção" })).toBeNull();
    fireEvent.click(row("z.txt"));
    const bar = screen.getByRole("toolbar", { name: "Seleção" });
    fireEvent.click(within(bar).getByRole("button", { name: "Abrir no App" }));
    await waitFor(() => {
      expect(recorded).toEqual([["openInApp", "d2", "z"]]);
    });
  });

  it("follows the folder listed again: a renamed entry shows its new name, a moved one leaves", async () => {
    await mount();
    fireEvent.click(row("a.txt"));
    fireEvent.click(row("c.txt"), { ctrlKey: true });
    const listed = LISTINGS.d1;
    if (listed === undefined) throw new Error("no listing for d1");
    // Meanwhile a.txt was renamed and c.txt moved to another folder.
    LISTINGS.d1 = listed
      .filter((item) => (item as { id: string }).id !== "c")
      .map((item) => ((item as { id: string }).id === "a" ? { ...item, name: "a2.txt" } : item));
    try {
      fireEvent.keyDown(document.body, { key: "F5" });
      await screen.findByText("a2.txt", { selector: ".entry-name" });
      const bar = screen.getByRole("toolbar", { name: "Seleção" });
      expect(bar).toHaveTextContent("1 selecionado");
      expect(bar).toHaveTextContent("a2.txt");
      fireEvent.click(within(bar).getByRole("button", { name: "Abrir na Web" }));
      await waitFor(() => {
        expect(recorded).toEqual([["openInWeb", "d1", "a"]]);
      });
    } finally {
      LISTINGS.d1 = listed;
    }
  });

  it("draws again only the rows whose entry changed when the folder is listed again", async () => {
    await mount();
    fireEvent.click(row("a.txt"));
    const listed = LISTINGS.d1;
    if (listed === undefined) throw new Error("no listing for d1");
    // Meanwhile b.docx grew.
    LISTINGS.d1 = listed.map((item) =>
      (item as { id: string }).id === "b" ? { ...item, size: 2048 } : item,
    );
    try {
      vi.mocked(fileIcon).mockClear();
      fireEvent.keyDown(document.body, { key: "F5" });
      await waitFor(() => {
        expect(row("b.docx")).toHaveTextContent("2.0 KB");
      });
      expect(vi.mocked(fileIcon).mock.calls.map(([name]) => name)).toEqual(["b.docx"]);
      expect(selectedNames()).toEqual(["a.txt"]);
    } finally {
      LISTINGS.d1 = listed;
    }
  });
});

describe("opening", () => {
  it.each<[string | null, string]>([
    [null, "openInApp"],
    ["app", "openInApp"],
    ["web", "openInWeb"],
  ])("a double click with the preference %s runs %s", async (preference, action) => {
    await mount();
    if (preference !== null) window.localStorage.setItem(SETTING_KEYS.openPreference, preference);
    fireEvent.doubleClick(row("b.docx"));
    fireEvent.keyDown(within(row("c.txt")).getByText("c.txt"), { key: "Enter" });
    expect(recorded).toEqual([
      [action, "d1", "b"],
      [action, "d1", "c"],
    ]);
  });

  it("opens a file from its row buttons; folders have none", async () => {
    await mount();
    fireEvent.click(within(row("b.docx")).getByRole("button", { name: "Abrir no App" }));
    fireEvent.click(within(row("c.txt")).getByRole("button", { name: "Abrir na Web" }));
    expect(within(row("Pasta A")).queryByRole("button", { name: "Abrir no App" })).toBeNull();
    await waitFor(() => {
      expect(recorded).toEqual([
        ["openInApp", "d1", "b"],
        ["openInWeb", "d1", "c"],
      ]);
    });
    expect(selectedNames()).toEqual([]);
  });

  it("opens a folder with a single click", async () => {
    const onNavigateToFolder = vi.fn(() => Promise.resolve());
    await mount(props({ onNavigateToFolder }));
    fireEvent.click(row("Pasta B"));
    expect(onNavigateToFolder).toHaveBeenCalledWith(expect.objectContaining({ id: "p2" }));
    expect(recorded).toEqual([]);
  });
});

describe("menus", () => {
  it.each<[string, string, Recorded]>([
    ["a.txt", "Renomear", ["rename", "d1", "a"]],
    ["a.txt", "Mover para...", ["moveTo", "d1", "a"]],
    ["a.txt", "Adicionar aos Favoritos", ["addToFavorites", "d1", "a"]],
    ["b.docx", "Baixar", ["download", "d1", "b"]],
  ])("%s, row menu → %s", async (name, entry, expected) => {
    await mount();
    await userEvent.click(
      within(row(name)).getByRole("button", { name: `Mais ações para ${name}` }),
    );
    await userEvent.click(within(screen.getByRole("menu")).getByRole("menuitem", { name: entry }));
    await waitFor(() => {
      expect(recorded.at(-1)).toEqual(expected);
    });
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("previews a file alone, selects it and hides the selection bar while the preview shows", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await mount();
    await userEvent.click(
      within(row("a.txt")).getByRole("button", { name: "Mais ações para a.txt" }),
    );
    await userEvent.click(
      within(screen.getByRole("menu")).getByRole("menuitem", { name: "Pré-visualizar" }),
    );
    expect(screen.getByRole("dialog", { name: "a.txt" })).toBeInTheDocument();
    expect(screen.queryByRole("toolbar", { name: "Seleção" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Fechar" }));
    expect(screen.queryByRole("dialog", { name: "a.txt" })).toBeNull();
    expect(screen.getByRole("toolbar", { name: "Seleção" })).toHaveTextContent(
      "1 selecionadoa.txt",
    );
  });

  it("offers open in app and on the web on right click, and deletes through the delete dialog", async () => {
    await mount();
    fireEvent.contextMenu(row("c.txt"));
    const menu = screen.getByRole("menu");
    expect(
      within(menu)
        .getAllByRole("menuitem")
        .map((b) => b.textContent),
    ).toEqual([
      "Pré-visualizar",
      "Histórico de versões",
      "Abrir no App",
      "Abrir na Web",
      "Copiar link",
      "Compartilhar",
      "Baixar",
      "Preparar para upload externo",
      "Excluir",
    ]);
    fireEvent.click(within(menu).getByRole("menuitem", { name: "Excluir" }));
    expect(screen.getByRole("dialog", { name: "Excluir Item" })).toHaveTextContent(
      'Tem certeza que deseja excluir "c.txt"?',
    );
  });
});

describe("selection bar", () => {
  it("names the selection and downloads only its files", async () => {
    await mount();
    fireEvent.click(checkbox("Pasta A"));
    fireEvent.click(checkbox("Pasta B"));
    fireEvent.click(checkbox("a.txt"));
    const bar = screen.getByRole("toolbar", { name: "Seleção" });
    expect(bar).toHaveTextContent("3 selecionados");
    expect(bar).toHaveTextContent("Pasta A, Pasta B +1 outros");
    fireEvent.click(within(bar).getByRole("button", { name: "Baixar" }));
    await waitFor(() => {
      expect(recorded).toEqual([["download", "d1", "a"]]);
    });
    expect(notes()).toEqual(["Itens ignorados / 2 pasta(s) foram ignoradas no download."]);
  });

  it("warns for folders only, and clears", async () => {
    await mount();
    fireEvent.click(checkbox("Pasta A"));
    const bar = screen.getByRole("toolbar", { name: "Seleção" });
    expect(bar).toHaveTextContent("1 selecionado");
    fireEvent.click(within(bar).getByRole("button", { name: "Baixar" }));
    expect(recorded).toEqual([]);
    expect(notes()).toEqual([
      "Download indisponível / Selecione arquivos para baixar (pastas não podem ser baixadas diretamente).",
    ]);
    fireEvent.click(within(bar).getByRole("button", { name: "Limpar seleção" }));
    expect(screen.queryByRole("toolbar", { name: "Seleção" })).toBeNull();
  });

  it("opens every selected entry at once", async () => {
    await mount();
    fireEvent.click(row("a.txt"));
    fireEvent.click(row("c.txt"), { ctrlKey: true });
    const bar = screen.getByRole("toolbar", { name: "Seleção" });
    fireEvent.click(within(bar).getByRole("button", { name: "Abrir na Web" }));
    await waitFor(() => {
      expect(recorded).toEqual([
        ["openInWeb", "d1", "a"],
        ["openInWeb", "d1", "c"],
      ]);
    });
  });
});

describe("hover card", () => {
  it("shows after five seconds over a file, never over a folder or with a menu open", async () => {
    await mount();
    vi.useFakeTimers();
    fireEvent.pointerEnter(row("Pasta A"), { clientX: 10, clientY: 10 });
    act(() => {
      vi.advanceTimersByTime(6_000);
    });
    expect(screen.queryByRole("tooltip", { name: "Prévia rápida" })).toBeNull();

    fireEvent.pointerEnter(row("a.txt"), { clientX: 100, clientY: 100 });
    act(() => {
      vi.advanceTimersByTime(4_900);
    });
    expect(screen.queryByRole("tooltip", { name: "Prévia rápida" })).toBeNull();
    act(() => {
      vi.advanceTimersByTime(200);
    });
    const card = screen.getByRole("tooltip", { name: "Prévia rápida" });
    expect(card).toHaveTextContent("a.txt");
    expect(card).toHaveTextContent("Sem miniatura");

    fireEvent.pointerLeave(row("a.txt"));
    expect(screen.queryByRole("tooltip", { name: "Prévia rápida" })).toBeNull();

    fireEvent.pointerEnter(row("c.txt"), { clientX: 100, clientY: 100 });
    fireEvent.contextMenu(row("c.txt"));
    act(() => {
      vi.advanceTimersByTime(6_000);
    });
    expect(screen.queryByRole("tooltip", { name: "Prévia rápida" })).toBeNull();
  });

  it("goes with a jump to another folder, and a timer running then shows nothing", async () => {
    await mount();
    vi.useFakeTimers();
    // Opening a folder takes the rows away without a pointer-leave, as in the program.
    fireEvent.pointerEnter(row("a.txt"), { clientX: 100, clientY: 100 });
    act(() => {
      vi.advanceTimersByTime(5_100);
    });
    expect(screen.getByRole("tooltip", { name: "Prévia rápida" })).toHaveTextContent("a.txt");
    fireEvent.click(row("Pasta A"));
    expect(screen.queryByRole("tooltip", { name: "Prévia rápida" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Voltar" }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(100);
    });
    fireEvent.pointerEnter(row("c.txt"), { clientX: 100, clientY: 100 });
    act(() => {
      vi.advanceTimersByTime(2_000);
    });
    fireEvent.click(row("Pasta B"));
    act(() => {
      vi.advanceTimersByTime(6_000);
    });
    expect(screen.queryByRole("tooltip", { name: "Prévia rápida" })).toBeNull();
  });
});
