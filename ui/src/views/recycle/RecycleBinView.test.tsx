import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { config } from "../../config";
import { BrivantaAuthProvider } from "../../services/auth";
import { GraphClientProvider } from "../../services/graph";
import { NotificationProvider, useNotifications } from "../../services/notifications";
import {
  bodyText,
  graphError,
  jsonReply,
  scriptedFetch,
  type StubRequest,
  type StubRoute,
} from "../../test/fetchStub";
import { TestSession } from "../../test/session";
import { RecycleBinView } from "./RecycleBinView";

const BETA = config.graphBetaRoot;
const LIST = `${BETA}/sites/s1/recycleBin/items`;
const RESTORE = `${BETA}/sites/s1/recycleBin/items/restore`;

interface BinItem {
  id: string;
  name: string;
  size?: number;
  deletedDateTime?: string;
  deletedFromLocation?: string;
  folder?: object;
}

const RELATORIO: BinItem = {
  id: "rel",
  name: "Relatório.docx",
  size: 2048,
  deletedDateTime: "2025-05-01T10:00:00Z",
  deletedFromLocation: "sites/Fin/Shared Documents/Contratos",
};
const FOTOS: BinItem = {
  id: "fotos",
  name: "Fotos",
  folder: { childCount: 2 },
  deletedDateTime: "2025-05-03T10:00:00Z",
  deletedFromLocation: "sites/Fin/Shared Documents",
};
const ATA: BinItem = {
  id: "ata",
  name: "ata.txt",
  size: 10,
  deletedDateTime: "2025-05-02T10:00:00Z",
};

let stub: ReturnType<typeof scriptedFetch>;

function useGraph(routes: StubRoute[]) {
  stub = scriptedFetch(routes);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => stub.fetch(input as string, init));
}

/** A bin that really empties as items are restored; `refuse` names ids whose restore fails. */
function binRoutes(
  items: BinItem[],
  options: { refuse?: string[]; batchFails?: boolean } = {},
): StubRoute[] {
  const bin = [...items];
  const restore = (ids: string[]) => {
    if (ids.some((id) => options.refuse?.includes(id) === true)) {
      return graphError(403, "accessDenied", "Acesso negado");
    }
    for (const id of ids)
      bin.splice(
        bin.findIndex((item) => item.id === id),
        1,
      );
    return jsonReply(200, { value: ids.map((id) => ({ id })) });
  };
  return [
    { url: LIST, reply: () => jsonReply(200, { value: bin }) },
    {
      method: "POST",
      url: RESTORE,
      reply: (request) => {
        const { ids } = JSON.parse(bodyText(request)) as { ids: string[] };
        if (options.batchFails === true && ids.length > 1) {
          return graphError(500, "generalException", "Falha geral");
        }
        return restore(ids);
      },
    },
  ];
}

function restoreBodies(): string[] {
  return stub.requests.filter((r) => r.method === "POST").map((r) => bodyText(r));
}

function listRequests(): StubRequest[] {
  return stub.requests.filter((r) => r.method === "GET");
}

function Notices() {
  const { notifications } = useNotifications();
  return (
    <ul aria-label="Notificações">
      {notifications.map((n) => (
        <li key={n.id}>{`${n.type} | ${n.title} | ${n.description}`}</li>
      ))}
    </ul>
  );
}

function notices(): string[] {
  return within(screen.getByRole("list", { name: "Notificações" }))
    .queryAllByRole("listitem")
    .map((li) => li.textContent);
}

function tree(siteId: string, searchQuery: string) {
  return (
    <BrivantaAuthProvider engine={new TestSession(true)}>
      <GraphClientProvider>
        <NotificationProvider>
          <RecycleBinView siteId={siteId} searchQuery={searchQuery} />
          <Notices />
        </NotificationProvider>
      </GraphClientProvider>
    </BrivantaAuthProvider>
  );
}

function mount(searchQuery = "", siteId = "s1") {
  const view = render(tree(siteId, searchQuery));
  return {
    ...view,
    show: (query: string, site = "s1") => {
      view.rerender(tree(site, query));
    },
  };
}

function rowNames(): string[] {
  const table = screen.queryByRole("table");
  if (table === null) return [];
  return within(table)
    .getAllByRole("row")
    .slice(1)
    .map((row) => within(row).getAllByRole("cell")[2]?.firstChild?.textContent ?? "");
}

function rowOf(name: string): HTMLElement {
  const row = screen.getByRole("checkbox", { name: `Selecionar ${name}` }).closest("tr");
  if (row === null) throw new Error(`no row for ${name}`);
  return row;
}

/** Opens the row's menu as a user does (a press on its button) and gives its "Restaurar". */
async function openMenu(name: string): Promise<HTMLElement> {
  await userEvent.click(within(rowOf(name)).getByRole("button", { name: "Ações" }));
  return within(rowOf(name)).getByRole("menuitem", { name: "Restaurar" });
}

function select(...names: string[]) {
  for (const name of names) fireEvent.click(screen.getByLabelText(`Selecionar ${name}`));
}

let confirm: ReturnType<typeof vi.fn<(message?: string) => boolean>>;

beforeEach(() => {
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  confirm = vi.fn<(message?: string) => boolean>(() => true);
  vi.spyOn(window, "confirm").mockImplementation(confirm);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("RecycleBinView listing", () => {
  it("lists the first Graph page, newest deletion first, with type, folder, date and size", async () => {
    useGraph([
      {
        url: LIST,
        reply: () =>
          jsonReply(200, {
            value: [RELATORIO, FOTOS, ATA, { name: "sem id" }],
            "@odata.nextLink": `${LIST}?$skiptoken=2`,
          }),
      },
    ]);
    mount();

    expect(screen.getByText("Carregando lixeira...")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Atualizar" })).toBeDisabled();
    expect(await screen.findByText("3 item(ns)")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Atualizar" })).toBeEnabled();
    expect(rowNames()).toEqual(["Fotos", "ata.txt", "Relatório.docx"]);

    const cells = (name: string) =>
      within(rowOf(name))
        .getAllByRole("cell")
        .map((cell) => cell.textContent);
    expect(cells("Fotos").slice(3, 7)).toEqual([
      "Pasta",
      "sites/Fin/Shared Documents",
      expect.any(String),
      "—",
    ]);
    expect(cells("ata.txt").slice(3, 7)).toEqual(["TXT", "—", expect.any(String), "10 B"]);
    expect(cells("Relatório.docx")[6]).toBe("2.0 KB");
    expect(rowOf("Fotos").querySelector('[data-icon="folder"]')).not.toBeNull();
    expect(within(rowOf("Relatório.docx")).getByRole("img")).toHaveAttribute("alt", "docx");

    expect(listRequests().map((r) => r.url)).toEqual([LIST]);
  });

  it.each([
    ["", ["Fotos", "ata.txt", "Relatório.docx"]],
    ["  ATA ", ["ata.txt"]],
    // Only the folder it was deleted from matches.
    ["contratos", ["Relatório.docx"]],
    ["shared documents", ["Fotos", "Relatório.docx"]],
  ])("the search text %j shows %j", async (query, names) => {
    useGraph(binRoutes([RELATORIO, FOTOS, ATA]));
    mount(query);
    expect(await screen.findByText(`${names.length} item(ns)`)).toBeInTheDocument();
    expect(rowNames()).toEqual(names);
  });

  it("follows the search text as it changes, and says when nothing matches", async () => {
    useGraph(binRoutes([RELATORIO, FOTOS, ATA]));
    const view = mount();
    await screen.findByText("3 item(ns)");

    view.show("nada disso");
    expect(screen.getByText("Nenhum item encontrado na lixeira.")).toBeInTheDocument();
    expect(screen.queryByRole("table")).toBeNull();
    view.show("");
    expect(rowNames()).toHaveLength(3);
    expect(listRequests()).toHaveLength(1);
  });

  it("says so when the bin is empty", async () => {
    useGraph(binRoutes([]));
    mount();
    expect(await screen.findByText("Nenhum item encontrado na lixeira.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Selecionar todos" })).toBeNull();
  });

  it.each([
    [
      "Graph's message",
      () => graphError(403, "accessDenied", "Acesso negado ao site"),
      "Acesso negado ao site",
    ],
    ["the fixed text", () => Promise.reject(new Error("")), "Não foi possível carregar a lixeira."],
  ])("a failed listing shows %s, and Atualizar tries again", async (_, failure, message) => {
    let calls = 0;
    useGraph([
      {
        url: LIST,
        reply: () => {
          calls += 1;
          return calls === 1 ? failure() : jsonReply(200, { value: [ATA] });
        },
      },
    ]);
    mount();

    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(screen.queryByRole("table")).toBeNull();
    expect(console.info).toHaveBeenCalledWith(
      expect.stringContaining("Falha ao carregar a lixeira"),
    );

    fireEvent.click(screen.getByRole("button", { name: "Atualizar" }));
    expect(await screen.findByText("1 item(ns)")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a new site loads its own bin and drops the selection made in the other", async () => {
    useGraph([
      ...binRoutes([ATA]),
      { url: `${BETA}/sites/s2/recycleBin/items`, reply: () => jsonReply(200, { value: [FOTOS] }) },
    ]);
    const view = mount();
    await screen.findByText("1 item(ns)");
    select("ata.txt");
    expect(screen.getByText("1 selecionado(s)")).toBeInTheDocument();

    view.show("", "s2");
    expect(await screen.findByLabelText("Selecionar Fotos")).toBeInTheDocument();
    expect(screen.queryByText(/selecionado\(s\)/)).toBeNull();
  });
});

describe("RecycleBinView selection", () => {
  it("selects and unselects the visible entries only, and clears everything on request", async () => {
    useGraph(binRoutes([RELATORIO, FOTOS, ATA]));
    const view = mount();
    await screen.findByText("3 item(ns)");
    select("ata.txt");
    view.show("shared");

    const toggle = screen.getByRole("button", { name: "Selecionar todos" });
    expect(toggle).toHaveAttribute("title", "Selecionar todos (visíveis)");
    fireEvent.click(toggle);
    expect(screen.getByText("3 selecionado(s)")).toBeInTheDocument();
    expect(screen.getByText("Apenas restauração está disponível")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Desmarcar todos" }));
    // The hidden entry stays selected.
    expect(screen.getByText("1 selecionado(s)")).toBeInTheDocument();
    select("Fotos");
    expect(screen.getByRole("button", { name: "Selecionar todos" })).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Limpar seleção" }));
    expect(screen.queryByText(/selecionado\(s\)/)).toBeNull();
    expect(screen.getByLabelText("Selecionar Fotos")).not.toBeChecked();
  });
});

describe("RecycleBinView restoring one entry", () => {
  it("shows the entry as restoring, notifies, unselects only it and reloads", async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => {
      release = resolve;
    });
    const [list, restore] = binRoutes([RELATORIO, ATA]) as [StubRoute, StubRoute];
    useGraph([
      list,
      {
        method: "POST",
        url: RESTORE,
        reply: async (request) => {
          await gate;
          return restore.reply(request);
        },
      },
    ]);
    mount();
    await screen.findByText("2 item(ns)");
    select("ata.txt", "Relatório.docx");

    await userEvent.click(await openMenu("ata.txt"));
    expect(within(rowOf("ata.txt")).getByRole("status")).toHaveTextContent("Restaurando...");
    expect(await openMenu("ata.txt")).toBeDisabled();
    await waitFor(() => {
      expect(restoreBodies()).toEqual(['{"ids":["ata"]}']);
    });

    await act(async () => {
      release();
      await gate;
    });
    await waitFor(() => {
      expect(rowNames()).toEqual(["Relatório.docx"]);
    });
    expect(notices()).toEqual(["success | Restaurado | Item restaurado com sucesso."]);
    expect(screen.getByText("1 selecionado(s)")).toBeInTheDocument();
    expect(screen.getByLabelText("Selecionar Relatório.docx")).toBeChecked();
    expect(listRequests()).toHaveLength(2);
  });

  it("falls back to the per-item call when the restore endpoint answers 405", async () => {
    useGraph([
      ...binRoutes([ATA]).slice(0, 1),
      { method: "POST", url: RESTORE, reply: () => graphError(405, "x", "no") },
      {
        method: "POST",
        url: `${BETA}/sites/s1/recycleBin/items/ata/restore`,
        reply: () => new Response(null, { status: 204 }),
      },
    ]);
    mount();
    await screen.findByText("1 item(ns)");
    await userEvent.click(await openMenu("ata.txt"));
    await waitFor(() => {
      expect(notices()).toEqual(["success | Restaurado | Item restaurado com sucesso."]);
    });
  });

  it.each([
    ["Graph's message", () => graphError(403, "accessDenied", "Acesso negado"), "Acesso negado"],
    [
      "the fixed text",
      () => Promise.reject(new Error(" ")),
      "Não foi possível restaurar este item.",
    ],
  ])("a failure notifies with %s and leaves the entry listed", async (_, failure, message) => {
    useGraph([...binRoutes([ATA]).slice(0, 1), { method: "POST", url: RESTORE, reply: failure }]);
    mount();
    await screen.findByText("1 item(ns)");
    select("ata.txt");

    await userEvent.click(await openMenu("ata.txt"));
    await waitFor(() => {
      expect(notices()).toEqual([`error | Falha ao restaurar | ${message}`]);
    });
    expect(within(rowOf("ata.txt")).queryByRole("status")).toBeNull();
    expect(await openMenu("ata.txt")).toBeEnabled();
    expect(screen.getByLabelText("Selecionar ata.txt")).toBeChecked();
    expect(listRequests()).toHaveLength(1);
  });
});

describe("RecycleBinView restoring the selection", () => {
  it("restores every selected entry, hidden ones too, in one request", async () => {
    useGraph(binRoutes([RELATORIO, FOTOS, ATA]));
    const view = mount();
    await screen.findByText("3 item(ns)");
    select("ata.txt", "Fotos");
    view.show("ata");
    expect(screen.getByText("2 selecionado(s)")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Restaurar selecionados" }));
    expect(confirm).toHaveBeenCalledWith("Restaurar 2 item(ns)?");
    await waitFor(() => {
      expect(notices()).toEqual(["success | Restaurado | 2 item(ns) restaurado(s) com sucesso."]);
    });
    expect(restoreBodies()).toEqual(['{"ids":["ata","fotos"]}']);
    expect(screen.queryByText(/selecionado\(s\)/)).toBeNull();
    view.show("");
    await waitFor(() => {
      expect(rowNames()).toEqual(["Relatório.docx"]);
    });
  });

  it("does nothing when the confirmation is declined", async () => {
    useGraph(binRoutes([RELATORIO, ATA]));
    mount();
    await screen.findByText("2 item(ns)");
    select("ata.txt");
    confirm.mockReturnValue(false);

    fireEvent.click(screen.getByRole("button", { name: "Restaurar selecionados" }));
    expect(restoreBodies()).toEqual([]);
    expect(screen.getByText("1 selecionado(s)")).toBeInTheDocument();
    expect(notices()).toEqual([]);
  });

  it.each([
    [["fotos"], "warning | Restauração parcial | 2 ok / 1 falharam.", ["Fotos"]],
    [
      ["ata", "fotos", "rel"],
      "error | Falha ao restaurar | Nenhum item pôde ser restaurado.",
      ["Fotos", "ata.txt", "Relatório.docx"],
    ],
  ])("when the batch fails, restores one by one (refused %j)", async (refuse, notice, left) => {
    useGraph(binRoutes([RELATORIO, FOTOS, ATA], { refuse, batchFails: true }));
    mount();
    await screen.findByText("3 item(ns)");
    fireEvent.click(screen.getByRole("button", { name: "Selecionar todos" }));

    fireEvent.click(screen.getByRole("button", { name: "Restaurar selecionados" }));
    await waitFor(() => {
      expect(notices()).toEqual([notice]);
    });
    expect(restoreBodies()).toEqual([
      '{"ids":["fotos","ata","rel"]}',
      '{"ids":["fotos"]}',
      '{"ids":["ata"]}',
      '{"ids":["rel"]}',
    ]);
    expect(screen.queryByText(/selecionado\(s\)/)).toBeNull();
    await waitFor(() => {
      expect(rowNames()).toEqual(left);
    });
  });
});

describe("RecycleBinView restoring after another site was shown", () => {
  it.each([
    [
      "one entry from its menu",
      async () => {
        fireEvent.click(await openMenu("ata.txt"));
      },
      "Item restaurado com sucesso.",
    ],
    [
      "the selection",
      () => {
        select("ata.txt");
        fireEvent.click(screen.getByRole("button", { name: "Restaurar selecionados" }));
        return Promise.resolve();
      },
      "1 item(ns) restaurado(s) com sucesso.",
    ],
  ])("%s: the other site's list and selection stay", async (_case, restore, notice) => {
    let answer!: () => void;
    const answered = new Promise<void>((resolve) => {
      answer = resolve;
    });
    useGraph([
      { url: LIST, reply: () => jsonReply(200, { value: [ATA] }) },
      {
        method: "POST",
        url: RESTORE,
        reply: async () => {
          await answered;
          return jsonReply(200, { value: [{ id: "ata" }] });
        },
      },
      { url: `${BETA}/sites/s2/recycleBin/items`, reply: () => jsonReply(200, { value: [FOTOS] }) },
    ]);
    const view = mount();
    await screen.findByText("1 item(ns)");
    await restore();
    await waitFor(() => {
      expect(restoreBodies()).toHaveLength(1);
    });

    view.show("", "s2");
    await screen.findByLabelText("Selecionar Fotos");
    select("Fotos");
    answer();
    await waitFor(() => {
      expect(notices()).toEqual([`success | Restaurado | ${notice}`]);
    });
    await waitFor(() => {
      expect(rowNames()).toEqual(["Fotos"]);
    });
    expect(screen.getByText("1 selecionado(s)")).toBeInTheDocument();
  });
});
