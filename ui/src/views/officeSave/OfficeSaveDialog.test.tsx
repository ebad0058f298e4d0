import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../../host/fake";
import type { DriveSummary } from "../../lib/graph";
import { featureKey } from "../../lib/settings";
import { BrivantaAuthProvider } from "../../services/auth";
import { FavoritesProvider } from "../../services/favorites";
import { GraphClientProvider } from "../../services/graph";
import { NotificationProvider } from "../../services/notifications";
import { scriptedFetch } from "../../test/fetchStub";
import { TestSession } from "../../test/session";
import { OfficeSaveDialog } from "./OfficeSaveDialog";
import type { OfficeSaveRequest } from "./rules";
import { tenantRoutes, V1_ROOT, type Tenant, type TenantDrive } from "./testTenant";

const STATE_FILE = "/home/user/.config/brivanta/settings/app-state.json";

const DOCUMENTOS: TenantDrive = {
  id: "d1",
  name: "Documentos",
  siteId: "s1",
  items: [
    { id: "docs", name: "Docs", parent: "root", folder: true },
    { id: "arquivo", name: "Arquivo", parent: "root", folder: true },
    { id: "ata-root", name: "Ata.docx", parent: "root" },
    { id: "proj", name: "Projetos", parent: "docs", folder: true },
    { id: "y2024", name: "2024", parent: "proj", folder: true },
    { id: "plano", name: "Plano.docx", parent: "y2024" },
    { id: "plano1", name: "plano (1).DOCX", parent: "y2024" },
    { id: "planilha", name: "Plano.xlsx", parent: "y2024" },
    { id: "prop", name: "Proposta Projetos.docx", parent: "arquivo" },
  ],
};
const CONTRATOS: TenantDrive = {
  id: "d2",
  name: "Contratos",
  siteId: "s1",
  items: [{ id: "c-proj", name: "Projetos antigos", parent: "root", folder: true }],
};

const CAMPANHAS: TenantDrive = { id: "d3", name: "Campanhas", siteId: "s2", items: [] };

let fake: FakeHost;
let stub: ReturnType<typeof scriptedFetch>;
let tenant: Tenant;

function withTenant(overrides: Partial<Tenant> = {}) {
  tenant = { drives: [DOCUMENTOS, CONTRATOS], sites: { s1: ["d1", "d2"] }, ...overrides };
  stub = scriptedFetch(tenantRoutes(tenant));
  vi.spyOn(window, "fetch").mockImplementation((input, init) => stub.fetch(input as string, init));
}

function graphPaths(): string[] {
  return stub.requests
    .filter((r) => r.url.startsWith(V1_ROOT))
    .map((r) => r.url.slice(V1_ROOT.length).replace(/^\//, ""));
}

function searches(): string[] {
  return graphPaths().filter((path) => path.includes("/search(q="));
}

function mount(request: OfficeSaveRequest | null, libraries: DriveSummary[] = []) {
  const onDone = vi.fn();
  const session = new TestSession(true);
  const tree = (req: OfficeSaveRequest | null) => (
    <BrivantaAuthProvider engine={session}>
      <GraphClientProvider>
        <NotificationProvider>
          <FavoritesProvider>
            <OfficeSaveDialog request={req} libraries={libraries} onDone={onDone} />
          </FavoritesProvider>
        </NotificationProvider>
      </GraphClientProvider>
    </BrivantaAuthProvider>
  );
  const utils = render(tree(request));
  return {
    onDone,
    next: (req: OfficeSaveRequest | null) => {
      utils.rerender(tree(req));
    },
  };
}

function answers() {
  return fake.callsOf("office_save_result").map((call) => call.args);
}

function saveButton(): HTMLElement {
  return screen.getByRole("button", { name: "Salvar aqui" });
}

function nameField(): HTMLInputElement {
  return screen.getByLabelText("Nome do arquivo");
}

function trail(): string[] {
  const nav = screen.getByRole("navigation", { name: "Trilha" });
  return within(nav)
    .getAllByRole("button")
    .map((b) => b.textContent)
    .filter((text) => text !== "Voltar");
}

async function openLibrary(name: string) {
  fireEvent.click(await screen.findByRole("button", { name }));
}

async function openFolder(name: string) {
  fireEvent.click(await screen.findByRole("button", { name }));
  await waitFor(() => {
    expect(trail().at(-1)).toBe(name);
  });
}

beforeEach(() => {
  fake = installFakeHost({ label: "office-save" });
  const window = fake.windows.get("office-save");
  if (window !== undefined) window.visible = true;
  fake.handle("debug_log", () => null);
  fake.handle("office_save_result", () => null);
  fake.httpHandler = () => ({ status: 200, body: "{}" });
  fake.seedFile(STATE_FILE, JSON.stringify({ lastActiveSiteId: "s1" }));
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("browsing and saving", () => {
  it("saves into the chosen library and folder, answers once and hides the window", async () => {
    withTenant();
    const { onDone } = mount({ id: 4, app: "word", fileName: "Ata.docx" });

    expect(screen.getByText("Escolha a biblioteca de destino.")).toBeInTheDocument();
    await openLibrary("Documentos");
    expect(screen.getByText("Escolha a pasta e o nome do arquivo.")).toBeInTheDocument();
    await openFolder("Docs");
    await openFolder("Projetos");
    expect(screen.getByText("Salvar em: Documentos / Docs / Projetos")).toBeInTheDocument();
    expect(nameField().value).toBe("Ata.docx");
    expect(nameField().placeholder).toBe("Documento.docx");

    fireEvent.change(nameField(), { target: { value: "Relatorio" } });
    fireEvent.click(saveButton());
    await waitFor(() => {
      expect(onDone).toHaveBeenCalledTimes(1);
    });
    expect(answers()).toEqual([
      { id: 4, action: "saveas", slug: "d1", folder: "Docs/Projetos", fileName: "Relatorio.docx" },
    ]);
    await waitFor(() => {
      expect(fake.windows.get("office-save")?.visible).toBe(false);
    });

    fireEvent.click(screen.getByRole("button", { name: "Fechar" }));
    await act(() => Promise.resolve());
    expect(answers()).toHaveLength(1);
  });

  it("lists the open folder's folders and only the application's documents; a document gives its name", async () => {
    withTenant();
    mount({ id: 1, app: "excel", fileName: "Livro" });
    await openLibrary("Documentos");
    await openFolder("Docs");
    await openFolder("Projetos");
    await openFolder("2024");
    expect(await screen.findByText("Documentos Word nesta pasta")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Plano\.docx/ })).not.toBeInTheDocument();
    const sheet = screen.getByRole("button", { name: /Plano\.xlsx/ });
    expect(sheet).toHaveAttribute(
      "title",
      "Já existe aqui — clique para usar este nome (substituir)",
    );
    fireEvent.click(sheet);
    expect(nameField().value).toBe("Plano.xlsx");
  });

  it("goes back crumb by crumb, cuts the trail at a clicked crumb and leaves the library at its root", async () => {
    withTenant();
    mount({ id: 1, fileName: "A" });
    await openLibrary("Documentos");
    await openFolder("Docs");
    await openFolder("Projetos");
    await openFolder("2024");
    fireEvent.click(screen.getByRole("button", { name: "Voltar" }));
    await waitFor(() => {
      expect(trail()).toEqual(["Documentos", "Docs", "Projetos"]);
    });
    fireEvent.click(screen.getByRole("button", { name: "Documentos" }));
    await waitFor(() => {
      expect(trail()).toEqual(["Documentos"]);
    });
    expect(await screen.findByRole("button", { name: "Arquivo" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Voltar" }));
    expect(await screen.findByRole("button", { name: "Contratos" })).toBeInTheDocument();
    expect(screen.queryByRole("navigation", { name: "Trilha" })).not.toBeInTheDocument();
  });

  it("saves at the library root with an empty folder path", async () => {
    withTenant();
    mount({ id: 9, app: "powerpoint", fileName: "Aula" });
    await openLibrary("Contratos");
    await waitFor(() => {
      expect(saveButton()).toBeEnabled();
    });
    fireEvent.click(saveButton());
    await waitFor(() => {
      expect(answers()).toEqual([
        { id: 9, action: "saveas", slug: "d2", folder: "", fileName: "Aula.pptx" },
      ]);
    });
  });

  it.each(["Cancelar", "Fechar"])("%s answers a cancel with no target", async (button) => {
    withTenant();
    const { onDone } = mount({ id: 2, fileName: "A" });
    fireEvent.click(await screen.findByRole("button", { name: button }));
    await waitFor(() => {
      expect(onDone).toHaveBeenCalled();
    });
    expect(answers()).toEqual([
      { id: 2, action: "cancel", slug: null, folder: null, fileName: null },
    ]);
    await waitFor(() => {
      expect(fake.windows.get("office-save")?.visible).toBe(false);
    });
  });

  it("refuses a name the service would refuse, before any answer", async () => {
    withTenant();
    mount({ id: 3, fileName: "A" });
    await openLibrary("Documentos");
    await waitFor(() => {
      expect(saveButton()).toBeEnabled();
    });
    fireEvent.change(nameField(), { target: { value: "Ata: final?" } });
    fireEvent.click(saveButton());
    expect(await screen.findByRole("alert")).toHaveTextContent("O nome não pode conter");
    await act(() => Promise.resolve());
    expect(answers()).toEqual([]);
    fireEvent.change(nameField(), { target: { value: "Ata final" } });
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    fireEvent.click(saveButton());
    await waitFor(() => {
      expect(answers()).toEqual([
        { id: 3, action: "saveas", slug: "d1", folder: "", fileName: "Ata final.docx" },
      ]);
    });
  });

  it("keeps Salvar aqui disabled while the name is blank", async () => {
    withTenant();
    mount({ id: 3, fileName: "A" });
    await openLibrary("Documentos");
    await waitFor(() => {
      expect(saveButton()).toBeEnabled();
    });
    fireEvent.change(nameField(), { target: { value: "   " } });
    expect(saveButton()).toBeDisabled();
  });
});

describe("a failed listing", () => {
  it("is shown with Tentar novamente and never lets the folder count as empty", async () => {
    let failing = true;
    withTenant({ fail: (path) => failing && path.startsWith("drives/d1/items/y2024/children") });
    mount({ id: 5, fileName: "Plano.docx" });
    await openLibrary("Documentos");
    await openFolder("Docs");
    await openFolder("Projetos");
    fireEvent.click(await screen.findByRole("button", { name: "2024" }));

    expect(await screen.findByText("Não foi possível carregar as pastas.")).toBeInTheDocument();
    expect(screen.queryByText("Pasta vazia — você pode salvar aqui.")).not.toBeInTheDocument();
    expect(saveButton()).toBeDisabled();

    failing = false;
    fireEvent.click(screen.getByRole("button", { name: "Tentar novamente" }));
    await waitFor(() => {
      expect(saveButton()).toBeEnabled();
    });
    // The listing now finds the document, so the name conflicts.
    fireEvent.click(saveButton());
    expect(await screen.findByText("Arquivo já existe")).toBeInTheDocument();
    expect(answers()).toEqual([]);
  });
});

describe("a name that exists", () => {
  it.each([
    ["Manter ambos", "plano (2).docx"],
    ["Salvar por cima", "plano.docx"],
  ])("%s sends %s", async (choice, sent) => {
    withTenant();
    mount({ id: 6, fileName: "plano.docx" });
    await openLibrary("Documentos");
    await openFolder("Docs");
    await openFolder("Projetos");
    await openFolder("2024");
    await screen.findByText("Documentos Word nesta pasta");
    fireEvent.click(saveButton());
    const dialog = await screen.findByRole("dialog");
    expect(dialog).toHaveAttribute("id", "brivanta-office-conflict");
    expect(dialog).toHaveTextContent("já existe em Documentos / Docs / Projetos / 2024.");
    expect(dialog).toHaveTextContent("Já existe um arquivo com esse nome nesta pasta.");
    fireEvent.click(within(dialog).getByRole("button", { name: choice }));
    await waitFor(() => {
      expect(answers()).toEqual([
        {
          id: 6,
          action: "saveas",
          slug: "d1",
          folder: "Docs/Projetos/2024",
          fileName: sent,
        },
      ]);
    });
  });

  it("Cancelar in the question sends nothing and leaves the dialog open", async () => {
    withTenant();
    mount({ id: 6, fileName: "Plano.docx" });
    await openLibrary("Documentos");
    await openFolder("Docs");
    await openFolder("Projetos");
    await openFolder("2024");
    await screen.findByText("Documentos Word nesta pasta");
    fireEvent.click(saveButton());
    const dialog = await screen.findByRole("dialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancelar" }));
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    });
    expect(answers()).toEqual([]);
    expect(saveButton()).toBeEnabled();
  });
});

describe("search", () => {
  async function inLibrary() {
    withTenant();
    mount({ id: 7, fileName: "Plano.docx" });
    await openLibrary("Documentos");
    await waitFor(() => {
      expect(saveButton()).toBeEnabled();
    });
    return screen.getByRole("searchbox");
  }

  it("one character never searches; the scope Esta pasta only filters", async () => {
    const field = await inLibrary();
    vi.useFakeTimers();
    fireEvent.change(field, { target: { value: "D" } });
    expect(screen.getByRole("button", { name: "Docs" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Arquivo" })).not.toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    fireEvent.click(screen.getByRole("button", { name: "Esta pasta" }));
    expect(window.localStorage.getItem("brivanta.office.searchScope")).toBe("current");
    expect(field).toHaveAttribute("placeholder", "Filtrar pastas...");
    fireEvent.change(field, { target: { value: "xyz" } });
    expect(screen.getByText("Nada corresponde ao filtro.")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(searches()).toEqual([]);
    window.localStorage.removeItem("brivanta.office.searchScope");
  });

  it("searches 350 ms after the last change, keeps only the newest results and opens a hit", async () => {
    const field = await inLibrary();
    vi.useFakeTimers();
    let release: () => void = () => undefined;
    tenant.hold = (path) =>
      path.includes("search(q='Proj')")
        ? new Promise<void>((resolve) => {
            release = resolve;
          })
        : undefined;
    expect(field).toHaveAttribute("placeholder", "Buscar pastas em todo o escopo...");

    fireEvent.change(field, { target: { value: "Pr" } });
    await act(() => vi.advanceTimersByTimeAsync(200));
    fireEvent.change(field, { target: { value: "Proj" } });
    await act(() => vi.advanceTimersByTimeAsync(349));
    expect(searches()).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(searches()).toHaveLength(1);
    expect(screen.getByLabelText("Buscando")).toBeInTheDocument();

    // A newer text while the first search still runs: the first one's results are dropped.
    fireEvent.change(field, { target: { value: "Projetos" } });
    await act(() => vi.advanceTimersByTimeAsync(350));
    await vi.waitFor(() => {
      expect(screen.getByText("2 resultados")).toBeInTheDocument();
    });
    release();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText("2 resultados")).toBeInTheDocument();
    vi.useRealTimers();

    const folderHit = screen.getByRole("button", { name: /^Projetos/ });
    expect(folderHit).toHaveAttribute("title", "Documentos / Docs/Projetos");
    expect(folderHit).toHaveTextContent("Docs");
    const docHit = screen.getByRole("button", { name: /Proposta Projetos\.docx/ });
    expect(docHit).toHaveTextContent("já existe");
    expect(docHit).toHaveAttribute(
      "title",
      "Já existe em Documentos / Arquivo — clique para ir até lá e usar este nome",
    );

    fireEvent.click(docHit);
    await waitFor(() => {
      expect(trail()).toEqual(["Documentos", "Arquivo"]);
    });
    expect(nameField().value).toBe("Proposta Projetos.docx");
    expect(field).toHaveValue("");
    await waitFor(() => {
      expect(saveButton()).toBeEnabled();
    });
  });

  it("searches every shown library with Todas, and below the open folder with Pasta + sub", async () => {
    const field = await inLibrary();
    fireEvent.click(screen.getByRole("button", { name: "Todas" }));
    fireEvent.change(field, { target: { value: "Projetos" } });
    expect(await screen.findByText("3 resultados")).toBeInTheDocument();
    expect(searches().map((path) => path.split("/search")[0])).toEqual([
      "drives/d1/root",
      "drives/d2/root",
    ]);
    expect(screen.getByRole("button", { name: /^Projetos antigos/ })).toHaveTextContent(
      "Contratos",
    );

    fireEvent.change(field, { target: { value: "" } });
    await openFolder("Docs");
    stub.requests.length = 0;
    fireEvent.click(screen.getByRole("button", { name: "Pasta + sub" }));
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "20" } });
    expect(await screen.findByText("1 resultado")).toBeInTheDocument();
    expect(searches().map((path) => path.split("/search")[0])).toEqual(["drives/d1/items/docs"]);
    // The open folder's own documents stay reachable beside the results.
    expect(screen.queryByText(/Já nesta pasta/)).not.toBeInTheDocument();
  });

  it("names the open folder beside the results, the library at its root", async () => {
    const field = await inLibrary();
    fireEvent.change(field, { target: { value: "Projetos" } });
    expect(await screen.findByText("2 resultados")).toBeInTheDocument();
    const here = screen.getByRole("heading", { name: /^Já nesta pasta/ });
    expect(here).toHaveTextContent("Já nesta pasta (Documentos)");
    expect(
      within(here.parentElement ?? here).getByRole("button", { name: /Ata\.docx/ }),
    ).toBeVisible();

    fireEvent.change(field, { target: { value: "" } });
    await openFolder("Arquivo");
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "Proposta" } });
    expect(await screen.findByText("1 resultado")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: /^Já nesta pasta/ })).toHaveTextContent(
      "Já nesta pasta (Arquivo)",
    );
  });

  it("says so when nothing is found", async () => {
    const field = await inLibrary();
    fireEvent.change(field, { target: { value: "zzz" } });
    expect(await screen.findByText("Nada encontrado.")).toBeInTheDocument();
    expect(
      screen.getByText("A busca procura pastas e documentos pelo nome. Tente um pedaço do nome."),
    ).toBeInTheDocument();
  });
});

describe("the source-folder suggestion", () => {
  const ADDRESS = "https://contoso.sharepoint.com/Documentos/Docs/Projetos/2024/Plano.docx";
  const shares = { [ADDRESS]: { driveId: "d1", itemId: "plano" } };

  it("opens the document's own folder with one crumb per folder", async () => {
    withTenant({ shares });
    mount({ id: 8, fileName: "Plano.docx", fullName: ADDRESS });
    await waitFor(() => {
      expect(trail()).toEqual(["Documentos", "Docs", "Projetos", "2024"]);
    });
    await waitFor(() => {
      expect(saveButton()).toBeEnabled();
    });
    fireEvent.click(saveButton());
    expect(await screen.findByRole("dialog")).toHaveTextContent("Plano.docx");
    fireEvent.click(screen.getByRole("button", { name: "Salvar por cima" }));
    await waitFor(() => {
      expect(answers()).toEqual([
        {
          id: 8,
          action: "saveas",
          slug: "d1",
          folder: "Docs/Projetos/2024",
          fileName: "Plano.docx",
        },
      ]);
    });
  });

  it("shows one crumb with the whole path when only the last folder resolves", async () => {
    withTenant({
      shares,
      fail: (path) => /root:\/Docs(\/Projetos)?\?/.test(path),
    });
    mount({ id: 8, fileName: "Plano.docx", fullName: ADDRESS });
    await waitFor(() => {
      expect(trail()).toEqual(["Documentos", "Docs/Projetos/2024"]);
    });
    fireEvent.change(nameField(), { target: { value: "Novo" } });
    await waitFor(() => {
      expect(saveButton()).toBeEnabled();
    });
    fireEvent.click(saveButton());
    await waitFor(() => {
      expect(answers()[0]).toMatchObject({ folder: "Docs/Projetos/2024", fileName: "Novo.docx" });
    });
  });

  it("is not made with the switch off: the last active site's libraries show", async () => {
    window.localStorage.setItem(featureKey("SUGERIR_PASTA_ORIGEM"), "false");
    withTenant({ shares });
    mount({ id: 8, fileName: "Plano.docx", fullName: ADDRESS });
    expect(await screen.findByRole("button", { name: "Contratos" })).toBeInTheDocument();
    expect(graphPaths().some((path) => path.startsWith("shares/"))).toBe(false);
    window.localStorage.removeItem(featureKey("SUGERIR_PASTA_ORIGEM"));
  });
});

describe("the site selector", () => {
  it("shows with more than one favourite site and lists the chosen site's libraries", async () => {
    const favoriteSites = [
      { id: "s1", name: "Financeiro", webUrl: "https://contoso.sharepoint.com/sites/fin" },
      { id: "s2", name: "Marketing", webUrl: "https://contoso.sharepoint.com/sites/mkt" },
    ];
    fake.httpHandler = (request) =>
      request.url.endsWith("/api/get-user-data-app")
        ? {
            status: 200,
            headers: { "content-type": "application/json" },
            body: JSON.stringify({ favorite_sites: favoriteSites }),
          }
        : { status: 200, body: "{}" };
    withTenant({
      drives: [DOCUMENTOS, CONTRATOS, CAMPANHAS],
      sites: { s1: ["d1", "d2"], s2: ["d3"] },
    });
    mount({ id: 20, fileName: "A" });
    const select = await screen.findByRole("combobox", { name: "Site" });
    // The last active site comes from the state file; until then no site is chosen.
    await waitFor(() => {
      expect(select).toHaveValue("s1");
    });
    expect(
      within(select)
        .getAllByRole("option")
        .map((option) => option.textContent),
    ).toEqual(["Financeiro", "Marketing"]);
    await openLibrary("Documentos");
    await openFolder("Docs");

    fireEvent.change(select, { target: { value: "s2" } });
    expect(await screen.findByRole("button", { name: "Campanhas" })).toBeInTheDocument();
    expect(screen.queryByRole("navigation", { name: "Trilha" })).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Contratos" })).not.toBeInTheDocument();
  });
});

describe("requests and the window", () => {
  it("a second request resets the dialog and only the second is answered", async () => {
    withTenant();
    const { next, onDone } = mount({ id: 10, fileName: "Primeiro.docx" });
    await openLibrary("Documentos");
    await openFolder("Docs");
    next({ id: 11, app: "excel", fileName: "Segundo.xlsx" });
    await waitFor(() => {
      expect(nameField().value).toBe("Segundo.xlsx");
    });
    expect(screen.queryByRole("navigation", { name: "Trilha" })).not.toBeInTheDocument();
    await openLibrary("Contratos");
    await waitFor(() => {
      expect(saveButton()).toBeEnabled();
    });
    fireEvent.click(saveButton());
    await waitFor(() => {
      expect(onDone).toHaveBeenCalledTimes(1);
    });
    expect(answers()).toEqual([
      { id: 11, action: "saveas", slug: "d2", folder: "", fileName: "Segundo.xlsx" },
    ]);
  });

  it.each([
    ["without a name", {}],
    ["with an empty name", { fileName: "" }],
  ])("a request %s starts with the name Documento", async (_case, fields) => {
    withTenant();
    mount({ id: 12, ...fields });
    await openLibrary("Documentos");
    await waitFor(() => {
      expect(saveButton()).toBeEnabled();
    });
    expect(nameField().value).toBe("Documento");
    fireEvent.click(saveButton());
    await waitFor(() => {
      expect(answers()).toEqual([
        { id: 12, action: "saveas", slug: "d1", folder: "", fileName: "Documento.docx" },
      ]);
    });
  });

  it("without a request renders nothing", () => {
    withTenant();
    mount(null);
    expect(document.querySelector(".office-save-dialog")).toBeNull();
  });

  it("fills a 1,080-pixel monitor at scale 1.5 to 1,008 pixels and restores the window", async () => {
    withTenant();
    fake.monitor = { x: 0, y: 0, width: 2880, height: 1080, scaleFactor: 1.5 };
    const window = fake.windows.get("office-save");
    if (window === undefined) throw new Error("no office-save window");
    Object.assign(window, {
      scaleFactor: 1.5,
      position: { x: 100, y: 80 },
      size: { width: 680, height: 560 },
    });
    mount({ id: 12, fileName: "A" });

    fireEvent.click(await screen.findByRole("button", { name: "Preencher a tela" }));
    await screen.findByRole("button", { name: "Restaurar" });
    expect(fake.callsOf("window.set_position").at(-1)?.args).toEqual({
      x: 0,
      y: 0,
      physical: true,
    });
    expect(fake.callsOf("window.set_size").at(-1)?.args).toEqual({
      width: 2880,
      height: 1008,
      physical: true,
    });

    fireEvent.doubleClick(screen.getByTestId("office-save-title"));
    await screen.findByRole("button", { name: "Preencher a tela" });
    expect(window.position).toEqual({ x: 100, y: 80 });
    expect(window.size).toEqual({ width: 680, height: 560 });
  });

  it("moves the window when the title is pressed, not when a title button is", async () => {
    withTenant();
    mount({ id: 13, fileName: "A" });
    const window = fake.windows.get("office-save");
    fireEvent.mouseDown(screen.getByRole("heading", { name: "Salvar no Brivanta" }), { button: 0 });
    fireEvent.mouseDown(screen.getByRole("button", { name: "Preencher a tela" }), { button: 0 });
    fireEvent.mouseDown(screen.getByTestId("office-save-title"), { button: 2 });
    await waitFor(() => {
      expect(window?.draggings).toBe(1);
    });
  });
});
