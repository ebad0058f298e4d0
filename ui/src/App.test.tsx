import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { config } from "./config";
import { installFakeHost, type FakeHost } from "./host/fake";
import type { AppState } from "./lib/appState";
import { WHATS_NEW_SEEN_KEY, WHATS_NEW_VERSION } from "./lib/releaseNotes";
import { INITIAL_SESSION } from "./lib/session";
import { Providers } from "./Providers";
import { jsonReply, scriptedFetch, type StubRoute } from "./test/fetchStub";
import { TestSession } from "./test/session";

const V1 = config.graphV1Root;
const STATE_FILE = "/home/user/.config/brivanta/settings/app-state.json";
const MARKER = "hsdhwzpo-nlz-cydwogav";

class StartingSession extends TestSession {
  constructor() {
    super(false);
    this.update({ ...INITIAL_SESSION, isReady: false });
  }
  ready(): void {
    this.update({ isReady: true });
  }
}

function graphRoutes(drives: Record<string, { id: string; name: string }[] | "fail">): StubRoute[] {
  return [
    {
      url: /\/sites\/contoso\.sharepoint\.com:\/sites\/fin\?/,
      reply: () =>
        jsonReply(200, {
          id: "s-fin",
          displayName: "Financeiro",
          webUrl: "https://contoso.sharepoint.com/sites/fin",
        }),
    },
    {
      url: /\/sites\/s-[a-z]+\?\$select/,
      reply: (r) => {
        const id = /sites\/(s-[a-z]+)/.exec(r.url)?.[1] ?? "";
        return jsonReply(200, {
          id,
          displayName: `Site ${id}`,
          webUrl: `https://contoso.sharepoint.com/${id}`,
        });
      },
    },
    {
      url: /\/sites\/s-[a-z]+\/drives/,
      reply: (r) => {
        const id = /sites\/(s-[a-z]+)\/drives/.exec(r.url)?.[1] ?? "";
        const list = drives[id] ?? [];
        return list === "fail"
          ? jsonReply(403, { error: { code: "accessDenied" } })
          : jsonReply(200, { value: list });
      },
    },
    { url: /get-user-data-app/, reply: () => jsonReply(200, {}) },
  ];
}

let fake: FakeHost;
let graph: ReturnType<typeof scriptedFetch>;

function useGraph(routes: StubRoute[]) {
  graph = scriptedFetch(routes);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => graph.fetch(input as string, init));
}

function mount(session: TestSession) {
  return render(<Providers engine={session} />);
}

function graphPaths(): string[] {
  return graph.requests.filter((r) => r.url.startsWith(V1)).map((r) => r.url.slice(V1.length));
}

function savedState(): Record<string, unknown> {
  return JSON.parse(fake.readText(STATE_FILE) ?? "{}") as Record<string, unknown>;
}

beforeEach(() => {
  // The what's-new dialog was already seen: its modal would hide the layout.
  window.localStorage.setItem(WHATS_NEW_SEEN_KEY, WHATS_NEW_VERSION);
  fake = installFakeHost();
  fake.handle("health_check", () => "ok");
  fake.handle("debug_log", () => null);
  fake.httpHandler = () => ({ status: 200, body: "{}" });
});

afterEach(() => {
  vi.restoreAllMocks();
});

async function connect(text: string) {
  const field = await screen.findByLabelText("URL ou ID do site SharePoint");
  fireEvent.change(field, { target: { value: text } });
  fireEvent.click(screen.getByRole("button", { name: "Conectar site" }));
}

describe("App screens", () => {
  it("goes splash → sign-in → connect → main layout, checking the host once", async () => {
    useGraph(
      graphRoutes({
        "s-fin": [
          { id: "d1", name: "Documentos" },
          { id: "d2", name: "Contratos" },
        ],
      }),
    );
    const session = new StartingSession();
    mount(session);

    expect(screen.getByText("Carregando seu espaço de trabalho...")).toBeInTheDocument();
    act(() => {
      session.ready();
    });
    expect(screen.getByRole("heading", { name: "Bem-vindo ao Brivanta" })).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Entrar com Microsoft" }));
    await connect("https://contoso.sharepoint.com/sites/fin#top");

    expect(await screen.findByRole("heading", { name: "Documentos" })).toBeInTheDocument();
    expect(graphPaths()).toContain(
      "/sites/contoso.sharepoint.com:/sites/fin?$select=id,displayName,name,webUrl",
    );
    expect(fake.callsOf("health_check")).toHaveLength(1);
    await waitFor(() => {
      expect(savedState()).toMatchObject({
        lastActiveSiteId: "s-fin",
        lastActiveSiteName: "Financeiro",
        lastActiveSiteUrl: "https://contoso.sharepoint.com/sites/fin",
        lastLibraryId: "d1",
      });
    });
    expect(fake.callsOf("webdav_set_drives").at(-1)?.args).toEqual({
      drives: [
        { slug: "documentos", display_name: "Documentos", drive_id: "d1" },
        { slug: "contratos", display_name: "Contratos", drive_id: "d2" },
      ],
    });
  });

  it("logs a failed health check and still shows the page", async () => {
    fake.handle("health_check", () => {
      throw new Error("down");
    });
    useGraph(graphRoutes({}));
    mount(new TestSession(false));
    expect(screen.getByRole("heading", { name: "Bem-vindo ao Brivanta" })).toBeInTheDocument();
    await waitFor(() => {
      expect(fake.callsOf("debug_log").map((c) => c.args.message)).toContainEqual(
        expect.stringContaining("Backend indisponível"),
      );
    });
  });

  it("refuses an empty site field without a request", async () => {
    useGraph(graphRoutes({}));
    mount(new TestSession(true));
    await connect("   ");
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Informe a URL completa ou o ID do site SharePoint.",
    );
    expect(graphPaths()).toEqual([]);
  });

  it.each([
    ["no libraries", [] as { id: string; name: string }[], null],
    [
      "a failed listing",
      "fail" as const,
      "Não foi possível carregar as bibliotecas deste site. Tente novamente ou selecione outro site nas configurações.",
    ],
  ])("shows NoLibrariesScreen for %s", async (_case, drives, error) => {
    useGraph(graphRoutes({ "s-fin": drives }));
    mount(new TestSession(true));
    await connect("s-fin");

    expect(await screen.findByText(/Nenhuma biblioteca encontrada em/)).toHaveTextContent(
      "Nenhuma biblioteca encontrada em Site s-fin.",
    );
    if (error === null) {
      expect(screen.getByText(/Verifique se você tem acesso ao site/)).toBeInTheDocument();
      expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    } else {
      expect(screen.getAllByRole("alert").map((a) => a.textContent)).toContain(error);
    }
  });

  it("connects a simulated no-access site without listing, and again after a restart", async () => {
    useGraph(graphRoutes({ "s-fin": [{ id: "d1", name: "Documentos" }] }));
    const address = `https://contoso.sharepoint.com/sites/fin/teste#${MARKER}`;
    const first = mount(new TestSession(true));
    await connect(address);

    expect(await screen.findByText(/Nenhuma biblioteca encontrada em/)).toBeInTheDocument();
    expect(
      screen.getByText(/Não foi possível carregar as bibliotecas deste site/),
    ).toBeInTheDocument();
    await waitFor(() => {
      expect(savedState().lastActiveSiteUrl).toBe(address);
    });
    expect(graphPaths().some((p) => p.includes("/drives"))).toBe(false);

    first.unmount();
    mount(new TestSession(true));
    expect(
      await screen.findByText(/Não foi possível carregar as bibliotecas deste site/),
    ).toBeInTheDocument();
    expect(graphPaths().some((p) => p.includes("/drives"))).toBe(false);
  });

  it("reloading keeps the selected library when it is still there, else takes the first", async () => {
    const drives: Record<string, { id: string; name: string }[]> = { "s-fin": [] };
    useGraph(graphRoutes(drives));
    mount(new TestSession(true));
    await connect("s-fin");
    await screen.findByText(/Nenhuma biblioteca encontrada em/);

    drives["s-fin"] = [
      { id: "d1", name: "Documentos" },
      { id: "d2", name: "Contratos" },
    ];
    fireEvent.click(screen.getByRole("button", { name: "Tentar novamente" }));
    expect(await screen.findByRole("heading", { name: "Documentos" })).toBeInTheDocument();
  });
});

describe("App restores", () => {
  it("restores the last site, library and settings from AppState at sign-in", async () => {
    fake.seedFile(
      STATE_FILE,
      JSON.stringify({
        lastActiveSiteId: "s-fin",
        lastActiveSiteName: "Financeiro",
        lastActiveSiteUrl: "https://contoso.sharepoint.com/sites/fin",
        lastLibraryId: "d2",
        theme: "light",
        language: "en",
      }),
    );
    useGraph(
      graphRoutes({
        "s-fin": [
          { id: "d1", name: "Documentos" },
          { id: "d2", name: "Contratos" },
        ],
      }),
    );
    const session = new TestSession(false);
    mount(session);
    act(() => {
      session.signIn();
    });

    expect(await screen.findByRole("heading", { name: "Contratos" })).toBeInTheDocument();
    expect(document.documentElement).toHaveAttribute("data-theme", "light");
    expect(document.documentElement.lang).toBe("en");
    // Name and address were known: the site is not looked up again.
    expect(graphPaths().filter((p) => p.startsWith("/sites/s-fin?"))).toEqual([]);
  });

  it("completes a restored site that lacks its name and address", async () => {
    fake.seedFile(STATE_FILE, JSON.stringify({ lastActiveSiteId: "s-rh" }));
    useGraph(graphRoutes({ "s-rh": [{ id: "d9", name: "Pessoal" }] }));
    mount(new TestSession(true));

    expect(await screen.findByRole("heading", { name: "Pessoal" })).toBeInTheDocument();
    await waitFor(() => {
      expect(savedState()).toMatchObject({
        lastActiveSiteId: "s-rh",
        lastActiveSiteName: "Site s-rh",
        lastActiveSiteUrl: "https://contoso.sharepoint.com/s-rh",
      });
    });
  });

  it("follows the cloud navigation state to its site and library after the local restore", async () => {
    window.localStorage.setItem(
      "brivantaNavigationState",
      JSON.stringify({ currentSiteId: "s-rh", currentDriveId: "d8" }),
    );
    fake.seedFile(
      STATE_FILE,
      JSON.stringify({
        lastActiveSiteId: "s-fin",
        lastActiveSiteName: "Fin",
        lastActiveSiteUrl: "https://c/fin",
        theme: "light",
      }),
    );
    useGraph(
      graphRoutes({
        "s-fin": [{ id: "d1", name: "Documentos" }],
        "s-rh": [
          { id: "d9", name: "Pessoal" },
          { id: "d8", name: "Férias" },
        ],
      }),
    );
    mount(new TestSession(true));

    expect(await screen.findByRole("heading", { name: "Férias" })).toBeInTheDocument();
    expect(document.documentElement).toHaveAttribute("data-theme", "light");
  });

  it("signing out returns to sign-in, and signing in again restores the site", async () => {
    useGraph(graphRoutes({ "s-fin": [{ id: "d1", name: "Documentos" }] }));
    const session = new TestSession(true);
    mount(session);
    await connect("s-fin");
    await screen.findByRole("heading", { name: "Documentos" });
    await waitFor(() => {
      expect(savedState().lastActiveSiteId).toBe("s-fin");
    });

    act(() => {
      session.signOut();
    });
    expect(screen.getByRole("heading", { name: "Bem-vindo ao Brivanta" })).toBeInTheDocument();
    act(() => {
      session.signIn();
    });
    expect(await screen.findByRole("heading", { name: "Documentos" })).toBeInTheDocument();
  });

  it("in the office-save window shows sign-in first and holds a save request until a library is selected", async () => {
    fake = installFakeHost({ label: "office-save" });
    fake.handle("health_check", () => "ok");
    fake.handle("office_save_pending", () => null);
    fake.httpHandler = () => ({ status: 200, body: "{}" });
    useGraph(graphRoutes({ "s-fin": [{ id: "d1", name: "Documentos" }] }));
    const session = new TestSession(false);
    mount(session);
    expect(screen.getByRole("heading", { name: "Bem-vindo ao Brivanta" })).toBeInTheDocument();
    act(() => {
      fake.emit("office://save-request", { id: 7, app: "word", fileName: "Ata.docx" });
    });

    act(() => {
      session.signIn();
    });
    await connect("s-fin");
    const dialog = await screen.findByRole("region", { name: "Salvar no Brivanta" });
    expect(within(dialog).getByLabelText("Nome do arquivo")).toHaveValue("Ata.docx");
    expect(screen.queryByRole("heading", { name: "Documentos" })).not.toBeInTheDocument();
    expect(screen.queryByRole("navigation", { name: "Bibliotecas" })).not.toBeInTheDocument();
    expect(fake.callsOf("set_close_to_tray")).toEqual([]);
  });

  it("in the office-save window takes up, for a request, the session another window signed in", async () => {
    fake = installFakeHost({ label: "office-save" });
    fake.handle("health_check", () => "ok");
    fake.handle("office_save_pending", () => null);
    fake.httpHandler = () => ({ status: 200, body: "{}" });
    fake.seedFile(STATE_FILE, JSON.stringify({ lastActiveSiteId: "s-fin" }));
    useGraph(graphRoutes({ "s-fin": [{ id: "d1", name: "Documentos" }] }));
    // Started signed out; the main window signed in since, so the host holds a session.
    const session = new TestSession(false);
    mount(session);
    expect(screen.getByRole("heading", { name: "Bem-vindo ao Brivanta" })).toBeInTheDocument();
    session.hostSession = "ana@contoso.com";

    act(() => {
      fake.emit("office://save-request", { id: 8, app: "word", fileName: "Ata.docx" });
    });
    const dialog = await screen.findByRole("region", { name: "Salvar no Brivanta" });
    expect(within(dialog).getByLabelText("Nome do arquivo")).toHaveValue("Ata.docx");
  });

  it.each([
    ["the sign-in screen", null, false],
    ["a running sign-in", null, true],
    ["the connect screen", "ana@contoso.com", false],
  ])(
    "in the office-save window, Escape on %s answers a cancel and hides the window",
    async (_screen, user, signingIn) => {
      fake = installFakeHost({ label: "office-save" });
      fake.handle("health_check", () => "ok");
      fake.handle("office_save_pending", () => null);
      fake.handle("office_save_result", () => null);
      fake.httpHandler = () => ({ status: 200, body: "{}" });
      useGraph(graphRoutes({}));
      const session = new TestSession(user !== null);
      if (signingIn) session.beginSignIn();
      mount(session);
      act(() => {
        fake.emit("office://save-request", { id: 9, app: "word", fileName: "Ata.docx" });
      });
      await screen.findByRole("heading", {
        name: user === null ? "Bem-vindo ao Brivanta" : /Conecte um site/,
      });

      fireEvent.keyDown(window, { key: "Escape" });
      await waitFor(() => {
        expect(fake.callsOf("office_save_result").map((call) => call.args)).toEqual([
          { id: 9, action: "cancel", slug: null, folder: null, fileName: null },
        ]);
      });
      await waitFor(() => {
        expect(fake.callsOf("window.hide")).toHaveLength(1);
      });
      expect(session.cancels).toBe(signingIn ? 1 : 0);
      // The answered request is not shown once a library is selected, and a second Escape
      // only hides the window again.
      fireEvent.keyDown(window, { key: "Escape" });
      await waitFor(() => {
        expect(fake.callsOf("window.hide")).toHaveLength(2);
      });
      expect(fake.callsOf("office_save_result")).toHaveLength(1);
    },
  );

  it("in the main window, Escape on a start screen dismisses nothing", async () => {
    useGraph(graphRoutes({}));
    mount(new TestSession(false));
    await screen.findByRole("heading", { name: "Bem-vindo ao Brivanta" });
    fireEvent.keyDown(window, { key: "Escape" });
    await act(() => Promise.resolve());
    expect(fake.callsOf("window.hide")).toEqual([]);
  });

  it("in the office-save window shows a request the host sent before the page listened", async () => {
    fake = installFakeHost({ label: "office-save" });
    fake.handle("health_check", () => "ok");
    fake.handle("office_save_pending", () => ({
      id: 3,
      app: "excel",
      fileName: "Plano.xlsx",
      fullName: "/home/ana/Plano.xlsx",
    }));
    fake.handle("office_save_result", () => null);
    fake.httpHandler = () => ({ status: 200, body: "{}" });
    useGraph(graphRoutes({ "s-fin": [{ id: "d1", name: "Documentos" }] }));
    mount(new TestSession(true));
    await connect("s-fin");
    const dialog = await screen.findByRole("region", { name: "Salvar no Brivanta" });
    expect(within(dialog).getByLabelText("Nome do arquivo")).toHaveValue("Plano.xlsx");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancelar" }));
    await waitFor(() => {
      expect(fake.callsOf("office_save_result").map((call) => call.args)).toEqual([
        { id: 3, action: "cancel", slug: null, folder: null, fileName: null },
      ]);
    });
    // The dialog leaves once the host has taken the answer, which can be after the call is seen.
    await waitFor(() => {
      expect(screen.queryByRole("region", { name: "Salvar no Brivanta" })).not.toBeInTheDocument();
    });
  });

  it("in the office-save window does not show again a request answered before the host's late reply", async () => {
    fake = installFakeHost({ label: "office-save" });
    fake.handle("health_check", () => "ok");
    // The event reached the listener; the host's reply to the page's question comes after the answer.
    let handOut: () => void = () => undefined;
    const held = new Promise<void>((resolve) => {
      handOut = resolve;
    });
    fake.handle("office_save_pending", async () => {
      await held;
      return { id: 5, app: "word", fileName: "Ata.docx", fullName: "/home/ana/Ata.docx" };
    });
    fake.handle("office_save_result", () => null);
    fake.httpHandler = () => ({ status: 200, body: "{}" });
    useGraph(graphRoutes({ "s-fin": [{ id: "d1", name: "Documentos" }] }));
    mount(new TestSession(true));
    act(() => {
      fake.emit("office://save-request", { id: 5, app: "word", fileName: "Ata.docx" });
    });
    await connect("s-fin");
    const dialog = await screen.findByRole("region", { name: "Salvar no Brivanta" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancelar" }));
    await waitFor(() => {
      expect(fake.callsOf("office_save_result")).toHaveLength(1);
    });

    handOut();
    await act(() => held);
    await act(() => Promise.resolve());
    expect(screen.queryByRole("region", { name: "Salvar no Brivanta" })).not.toBeInTheDocument();
    expect(fake.callsOf("office_save_result")).toHaveLength(1);
  });
});

/** The maker service answers the load with this data; saves are accepted. */
function makerData(data: Record<string, unknown>) {
  fake.httpHandler = (request) =>
    request.url.endsWith("/api/get-user-data-app")
      ? { status: 200, headers: { "content-type": "application/json" }, body: JSON.stringify(data) }
      : { status: 200, body: "{}" };
}

function sidebarNames(): string[] {
  const sidebar = screen.getByRole("navigation", { name: "Bibliotecas" });
  return within(sidebar)
    .getAllByRole("listitem")
    .map((item) => item.textContent);
}

function browser(): HTMLElement {
  const found = document.querySelector<HTMLElement>(".library-browser");
  if (found === null) throw new Error("no library browser on screen");
  return found;
}

// Site order, name order and reversed name order all differ; "Ágil" sorts first only when accents are ignored.
const FIN_DRIVES = [
  { id: "d1", name: "Documentos" },
  { id: "d3", name: "Ágil" },
  { id: "d2", name: "Contratos" },
];

describe("App gates", () => {
  it("shows the splash while the first libraries of a connected site load", async () => {
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    const routes = graphRoutes({ "s-fin": [{ id: "d1", name: "Documentos" }] });
    const drives = routes.find((r) => String(r.url).includes("drives"));
    if (drives === undefined) throw new Error("no drives route");
    const answer = drives.reply;
    drives.reply = async (request) => {
      await held;
      return answer(request);
    };
    useGraph(routes);
    mount(new TestSession(true));
    await connect("s-fin");

    expect(await screen.findByText("Carregando seu espaço de trabalho...")).toBeInTheDocument();
    release();
    expect(await screen.findByRole("heading", { name: "Documentos" })).toBeInTheDocument();
  });

  it.each([
    [
      "a message",
      new Error("AADSTS50020: conta fora do locatário"),
      "AADSTS50020: conta fora do locatário",
    ],
    ["no message", new Error(""), "Não foi possível iniciar o login."],
    ["a cancellation", new Error("login_cancelado"), null],
  ])("shows a failed sign-in with %s as its text", async (_case, failure, shown) => {
    useGraph(graphRoutes({}));
    class RefusedSignIn extends TestSession {
      override readonly login = () => Promise.reject(failure);
    }
    mount(new RefusedSignIn(false));
    fireEvent.click(screen.getByRole("button", { name: "Entrar com Microsoft" }));
    if (shown === null) {
      await act(() => Promise.resolve());
      expect(fake.callsOf("debug_log")).toEqual([]);
      expect(screen.queryByText("Falha no login")).not.toBeInTheDocument();
    } else {
      expect(await screen.findByRole("alert")).toHaveTextContent(`Falha no login${shown}`);
    }
  });
});

describe("App main layout", () => {
  it("cycles the sidebar sort, re-roots the selected library and opens the recycle bin", async () => {
    useGraph(graphRoutes({ "s-fin": FIN_DRIVES }));
    mount(new TestSession(true));
    await connect("s-fin");
    await screen.findByRole("heading", { name: "Documentos" });

    expect(sidebarNames()).toEqual(["Documentos", "Ágil", "Contratos"]);
    const sort = () => screen.getByRole("button", { name: /^Bibliotecas/ });
    fireEvent.click(sort());
    expect(sidebarNames()).toEqual(["Ágil", "Contratos", "Documentos"]);
    fireEvent.click(sort());
    expect(sidebarNames()).toEqual(["Documentos", "Contratos", "Ágil"]);
    fireEvent.click(sort());
    expect(sidebarNames()).toEqual(["Documentos", "Ágil", "Contratos"]);

    const key = () => Number(browser().dataset.navigationKey);
    const before = key();
    fireEvent.click(screen.getByRole("button", { name: "Documentos" }));
    expect(key()).toBe(before + 1);
    fireEvent.click(screen.getByRole("button", { name: "Contratos" }));
    expect(screen.getByRole("heading", { name: "Contratos" })).toBeInTheDocument();
    expect(key()).toBe(before + 1);

    fireEvent.click(screen.getByRole("button", { name: "Lixeira" }));
    expect(screen.getByRole("region", { name: "Lixeira" })).toHaveAttribute(
      "data-site-id",
      "s-fin",
    );
    expect(screen.queryByRole("heading", { name: "Contratos" })).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Contratos" }));
    expect(screen.getByRole("heading", { name: "Contratos" })).toBeInTheDocument();
  });

  it("keeps the sidebar clear of the selection bar while anything is selected", async () => {
    const file = { id: "f-1", name: "Ata.docx", file: {}, size: 10 };
    useGraph([
      { url: /\/children\?/, reply: () => jsonReply(200, { value: [file] }) },
      ...graphRoutes({ "s-fin": FIN_DRIVES }),
    ]);
    mount(new TestSession(true));
    await connect("s-fin");
    const sidebar = () => document.querySelector(".sidebar-scroll");
    const check = await screen.findByRole("checkbox", { name: "Selecionar item" });
    expect(sidebar()).toHaveAttribute("data-safe-area", "false");

    fireEvent.click(check);
    expect(await screen.findByText("1 selecionado")).toBeInTheDocument();
    expect(sidebar()).toHaveAttribute("data-safe-area", "true");
    fireEvent.click(screen.getByRole("button", { name: "Limpar seleção" }));
    expect(screen.queryByText("1 selecionado")).not.toBeInTheDocument();
    expect(sidebar()).toHaveAttribute("data-safe-area", "false");
  });

  it("writes the search settings together 300 ms after the last change", async () => {
    useGraph(graphRoutes({ "s-fin": FIN_DRIVES }));
    mount(new TestSession(true));
    await connect("s-fin");
    await screen.findByRole("heading", { name: "Documentos" });

    const field = screen.getByRole("searchbox");
    for (const text of ["p", "pl", "plano"]) fireEvent.change(field, { target: { value: text } });
    expect(savedState().lastSearchQuery).toBeUndefined();
    await waitFor(() => {
      expect(savedState()).toMatchObject({
        lastSearchQuery: "plano",
        searchScope: "current",
        filterType: "all",
      });
    });
    const written = fake
      .callsOf("fs.write_text_file")
      .map((c) => (JSON.parse(String(c.args.contents)) as AppState).lastSearchQuery);
    expect(written).not.toContain("p");
    expect(written).not.toContain("pl");
  });

  it("applies theme and language from the settings panel and keeps them", async () => {
    useGraph(graphRoutes({ "s-fin": FIN_DRIVES }));
    mount(new TestSession(true));
    await connect("s-fin");
    await screen.findByRole("heading", { name: "Documentos" });

    fireEvent.click(screen.getByRole("button", { name: "Configurações" }));
    fireEvent.click(screen.getByRole("button", { name: "Claro" }));
    fireEvent.click(screen.getByRole("button", { name: "Inglês" }));

    expect(document.documentElement).toHaveAttribute("data-theme", "light");
    expect(document.body).toHaveAttribute("data-theme", "light");
    expect(document.documentElement.lang).toBe("en");
    expect(screen.getByRole("complementary", { name: "Settings" })).toBeInTheDocument();
    expect(window.localStorage.getItem("brivanta.theme")).toBe("light");
    expect(window.localStorage.getItem("brivanta.language")).toBe("en");
    await waitFor(() => {
      expect(savedState()).toMatchObject({ theme: "light", language: "en" });
    });
  });

  it.each([
    [
      "its address",
      "https://contoso.sharepoint.com/sites/fin",
      "/sites/contoso.sharepoint.com:/sites/fin?",
    ],
    ["its id when the address is not a web address", "#", "/sites/s-fin?"],
  ])("connects a favourite site from the header by %s", async (_case, webUrl, lookup) => {
    makerData({ favorite_sites: [{ id: "s-fin", name: "Financeiro", webUrl }] });
    useGraph(graphRoutes({ "s-fin": FIN_DRIVES, "s-rh": [{ id: "d9", name: "Pessoal" }] }));
    mount(new TestSession(true));
    await connect("s-rh");
    await screen.findByRole("heading", { name: "Pessoal" });

    const shortcuts = await screen.findByRole("navigation", { name: "Sites favoritos" });
    fireEvent.click(within(shortcuts).getByRole("button", { name: "Financeiro" }));
    expect(await screen.findByRole("heading", { name: "Documentos" })).toBeInTheDocument();
    expect(graphPaths().some((p) => p.startsWith(lookup))).toBe(true);
  });
});

describe("App update and what's-new dialogs", () => {
  it("an update offer the user closed stays closed when another site is connected", async () => {
    fake.update = { available: true, version: "2.1.0" };
    makerData({ favorite_sites: [{ id: "s-fin", name: "Financeiro", webUrl: "#" }] });
    // Financeiro's libraries wait for the test, so that the splash shows in between.
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    const routes = graphRoutes({ "s-fin": FIN_DRIVES, "s-rh": [{ id: "d9", name: "Pessoal" }] });
    const drives = routes.find((r) => String(r.url).includes("drives"));
    if (drives === undefined) throw new Error("no drives route");
    const answer = drives.reply;
    drives.reply = async (request) => {
      if (request.url.includes("s-fin")) await held;
      return answer(request);
    };
    useGraph(routes);
    mount(new TestSession(true));
    await connect("s-rh");
    const offer = await screen.findByRole("dialog", { name: "Atualização disponível" });
    fireEvent.click(within(offer).getByRole("button", { name: "Agora não" }));
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    });

    // Connecting passes through the splash: the main layout, and the check, start again.
    const shortcuts = await screen.findByRole("navigation", { name: "Sites favoritos" });
    fireEvent.click(within(shortcuts).getByRole("button", { name: "Financeiro" }));
    expect(await screen.findByText("Carregando seu espaço de trabalho...")).toBeInTheDocument();
    release();
    expect(await screen.findByRole("heading", { name: "Documentos" })).toBeInTheDocument();
    await waitFor(() => {
      expect(fake.callsOf("updater.check")).toHaveLength(2);
    });
    await act(() => Promise.resolve());
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("shows what's new from the connect screen's settings, and not again in the main layout", async () => {
    window.localStorage.removeItem(WHATS_NEW_SEEN_KEY);
    useGraph(graphRoutes({ "s-fin": FIN_DRIVES }));
    mount(new TestSession(true));
    fireEvent.click(await screen.findByRole("button", { name: "Abrir configurações" }));
    // The start screen leaves the first showing to the main layout.
    expect(screen.queryByRole("dialog", { name: /Novidades do Brivanta/ })).toBeNull();
    fireEvent.click(await screen.findByRole("button", { name: /Ver novidades da versão/ }));
    const news = await screen.findByRole("dialog", { name: /Novidades do Brivanta/ });
    fireEvent.click(within(news).getByRole("button", { name: "Entendi, vamos lá!" }));
    await waitFor(() => {
      expect(screen.queryByRole("dialog", { name: /Novidades do Brivanta/ })).toBeNull();
    });
    fireEvent.click(screen.getByRole("button", { name: "Fechar" }));

    await connect("s-fin");
    expect(await screen.findByRole("heading", { name: "Documentos" })).toBeInTheDocument();
    expect(screen.queryByRole("dialog", { name: /Novidades do Brivanta/ })).toBeNull();
    expect(window.localStorage.getItem(WHATS_NEW_SEEN_KEY)).toBe(WHATS_NEW_VERSION);
  });
});

describe("App navigation to a folder", () => {
  const folder = (driveId: string) => ({
    id: "f-rel",
    name: "Relatórios",
    kind: "folder",
    driveId,
    size: "—",
    modified: "—",
  });

  it("opens a favourite folder of the active site in its library", async () => {
    makerData({ favorite_items: [folder("d2")] });
    useGraph(graphRoutes({ "s-fin": FIN_DRIVES }));
    mount(new TestSession(true));
    await connect("s-fin");
    await screen.findByRole("heading", { name: "Documentos" });
    const key = Number(browser().dataset.navigationKey);

    fireEvent.click(screen.getByRole("button", { name: "Favoritos" }));
    fireEvent.click(await screen.findByRole("button", { name: "Relatórios" }));

    expect(await screen.findByRole("heading", { name: "Contratos" })).toBeInTheDocument();
    expect(browser()).toHaveAttribute("data-initial-folder", "f-rel");
    expect(Number(browser().dataset.navigationKey)).toBe(key + 1);
    expect(screen.queryByRole("complementary", { name: "Favoritos" })).not.toBeInTheDocument();
    // The library was one of the site's: its drive was not looked up.
    expect(graphPaths().some((p) => p.includes("sharepointIds"))).toBe(false);
  });

  it("switches to the folder's own site and opens it there", async () => {
    makerData({ favorite_items: [folder("d8")] });
    const routes = graphRoutes({
      "s-fin": FIN_DRIVES,
      "s-rh": [
        { id: "d9", name: "Pessoal" },
        { id: "d8", name: "Férias" },
      ],
    });
    routes.unshift({
      url: `${V1}/drives/d8?$select=sharepointIds,name`,
      reply: () => jsonReply(200, { name: "Férias", sharepointIds: { siteId: "s-rh" } }),
    });
    useGraph(routes);
    mount(new TestSession(true));
    await connect("s-fin");
    await screen.findByRole("heading", { name: "Documentos" });

    fireEvent.click(screen.getByRole("button", { name: "Favoritos" }));
    fireEvent.click(await screen.findByRole("button", { name: "Relatórios" }));

    expect(await screen.findByRole("heading", { name: "Férias" })).toBeInTheDocument();
    expect(browser()).toHaveAttribute("data-initial-folder", "f-rel");
    expect(sidebarNames()).toEqual(["Pessoal", "Férias"]);
    expect(JSON.parse(window.localStorage.getItem("brivantaNavigationState") ?? "{}")).toEqual({
      currentSiteId: "s-rh",
      currentDriveId: "d8",
      currentFolderId: "f-rel",
      currentFolderName: "Relatórios",
    });
    await waitFor(() => {
      expect(savedState()).toMatchObject({
        lastActiveSiteId: "s-rh",
        lastActiveSiteName: "Site s-rh",
        lastLibraryId: "d8",
      });
    });
  });
});
