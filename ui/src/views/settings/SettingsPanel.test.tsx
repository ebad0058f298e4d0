import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { HostError } from "../../host";
import { installFakeHost } from "../../host/fake";
import type { FeatureName, Language, OpenPreference, Theme, ViewMode } from "../../lib/settings";
import { SettingsContext, type SettingsValue } from "../../services/settings";
import { SettingsPanel, type SettingsPanelProps } from "./SettingsPanel";

/** The panel's own props and, under the same names as the root once passed them, its settings. */
interface PanelProps extends SettingsPanelProps {
  theme: Theme;
  onThemeChange: (theme: Theme) => void;
  language: Language;
  onLanguageChange: (language: Language) => void;
  openPreference: OpenPreference;
  onOpenPreferenceChange: (preference: OpenPreference) => void;
  defaultViewMode: ViewMode;
  onDefaultViewModeChange: (mode: ViewMode) => void;
  webdavEnabled: boolean;
  onWebdavEnabledChange: (on: boolean) => void;
  closeToTray: boolean;
  onCloseToTrayChange: (on: boolean) => void;
  officeButton: boolean;
  onOfficeButtonChange: (on: boolean) => void;
  isFeatureOn: (name: FeatureName) => boolean;
}

function settingsOf(props: PanelProps): SettingsValue {
  return {
    theme: props.theme,
    setTheme: props.onThemeChange,
    language: props.language,
    setLanguage: props.onLanguageChange,
    openPreference: props.openPreference,
    setOpenPreference: props.onOpenPreferenceChange,
    defaultViewMode: props.defaultViewMode,
    setDefaultViewMode: props.onDefaultViewModeChange,
    webdavEnabled: props.webdavEnabled,
    setWebdavEnabled: props.onWebdavEnabledChange,
    closeToTray: props.closeToTray,
    setCloseToTray: props.onCloseToTrayChange,
    officeButton: props.officeButton,
    setOfficeButton: props.onOfficeButtonChange,
    applyAppState: () => undefined,
    isFeatureOn: props.isFeatureOn,
  };
}

function panel(props: PanelProps) {
  return (
    <SettingsContext value={settingsOf(props)}>
      <SettingsPanel {...props} />
    </SettingsContext>
  );
}

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

function baseProps(overrides: Partial<PanelProps> = {}): PanelProps {
  return {
    open: true,
    onClose: vi.fn(),
    showSiteShortcuts: true,
    onToggleSiteShortcuts: vi.fn(),
    theme: "dark",
    onThemeChange: vi.fn(),
    language: "pt",
    onLanguageChange: vi.fn(),
    openPreference: "app",
    onOpenPreferenceChange: vi.fn(),
    defaultViewMode: "list",
    onDefaultViewModeChange: vi.fn(),
    activeSite: { id: "s-fin", name: "Financeiro", webUrl: "https://contoso.sharepoint.com/fin" },
    onConnectSite: vi.fn(() => Promise.resolve()),
    favoriteSites: [],
    onAddFavoriteSite: vi.fn(() => Promise.resolve(false)),
    onRemoveFavoriteSite: vi.fn(),
    onConnectFavoriteSite: vi.fn(() => Promise.resolve()),
    onShowWhatsNew: vi.fn(),
    webdavEnabled: false,
    onWebdavEnabledChange: vi.fn(),
    closeToTray: true,
    onCloseToTrayChange: vi.fn(),
    officeButton: true,
    onOfficeButtonChange: vi.fn(),
    isFeatureOn: () => true,
    ...overrides,
  };
}

function renderPanel(overrides: Partial<PanelProps> = {}) {
  const props = baseProps(overrides);
  const view = render(panel(props));
  return {
    props,
    unmount: view.unmount,
    rerender: (more: Partial<PanelProps>) => {
      Object.assign(props, more);
      view.rerender(panel(props));
    },
  };
}

function section(name: string): HTMLElement {
  return screen.getByRole("region", { name });
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("SettingsPanel appearance", () => {
  it.each([
    ["Tema", "Claro", "onThemeChange", "light"],
    ["Tema", "Escuro", "onThemeChange", "dark"],
    ["Idioma", "Inglês", "onLanguageChange", "en"],
    ["Idioma", "Português", "onLanguageChange", "pt"],
    ["Preferência de Abertura", "Web", "onOpenPreferenceChange", "web"],
    ["Preferência de Abertura", "App", "onOpenPreferenceChange", "app"],
    ["Visualização padrão", "Grade", "onDefaultViewModeChange", "grid"],
    ["Visualização padrão", "Lista", "onDefaultViewModeChange", "list"],
  ] as const)("%s: %s calls %s with %j", (group, button, setter, value) => {
    const { props } = renderPanel();
    fireEvent.click(within(screen.getByRole("group", { name: group })).getByText(button));
    expect(props[setter]).toHaveBeenCalledWith(value);
  });

  it("marks the current choices and flips the site shortcuts", () => {
    const { props } = renderPanel({ theme: "light", defaultViewMode: "grid" });
    expect(screen.getByRole("button", { name: "Claro" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("button", { name: "Escuro" })).toHaveAttribute("aria-pressed", "false");
    expect(screen.getByRole("button", { name: "Grade" })).toHaveAttribute("aria-pressed", "true");

    const shortcuts = screen.getByRole("switch", { name: "Atalho para sites favoritos" });
    expect(shortcuts).toHaveAttribute("aria-checked", "true");
    fireEvent.click(shortcuts);
    expect(props.onToggleSiteShortcuts).toHaveBeenCalledTimes(1);
  });

  it("switches every text to English with the language", () => {
    renderPanel({ language: "en", activeSite: null });
    expect(screen.getByRole("complementary", { name: "Settings" })).toBeInTheDocument();
    for (const heading of [
      "Appearance",
      "Temporary Files",
      "Manage favorite sites",
      "Connected SharePoint site",
      "Support & Feedback",
    ]) {
      expect(screen.getByRole("heading", { name: heading })).toBeInTheDocument();
    }
    expect(
      screen.getByText("No site connected. Enter the site URL below to load libraries."),
    ).toBeInTheDocument();
    expect(screen.getByRole("tab", { name: /Features/ })).toBeInTheDocument();
    expect(screen.queryByText(/Aparência|Conectar site/)).not.toBeInTheDocument();
  });
});

describe("SettingsPanel Windows and Office switches", () => {
  it("is absent outside the desktop host", () => {
    renderPanel();
    expect(screen.queryByRole("heading", { name: "Windows e Office" })).not.toBeInTheDocument();
    expect(screen.queryByText(/^v\d/)).not.toBeInTheDocument();
  });

  it.each([
    ["Importar para Sites", "onWebdavEnabledChange", true],
    ["Manter em segundo plano ao fechar", "onCloseToTrayChange", false],
    ['Adicionar "Salvar no Brivanta" no Office', "onOfficeButtonChange", false],
  ] as const)("%s calls %s with %j", (name, setter, value) => {
    installFakeHost();
    const { props } = renderPanel();
    fireEvent.click(screen.getByRole("switch", { name }));
    expect(props[setter]).toHaveBeenCalledWith(value);
  });

  it("disables the Office switch while close to tray is off, and enables it again still off", () => {
    installFakeHost();
    const { rerender } = renderPanel({ closeToTray: false, officeButton: false });
    const office = screen.getByRole("switch", { name: 'Adicionar "Salvar no Brivanta" no Office' });
    expect(office).toBeDisabled();
    expect(office).toHaveAccessibleDescription(
      'Ative "Manter em segundo plano ao fechar" para usar esta opção.',
    );

    rerender({ closeToTray: true });
    expect(office).toBeEnabled();
    expect(office).toHaveAttribute("aria-checked", "false");
    expect(office).toHaveAccessibleDescription(/^Acrescenta um botão/);
  });

  it("leaves the Office switch out on Linux, where no add-in exists", () => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue("Linux x86_64");
    installFakeHost();
    renderPanel();
    expect(screen.getByRole("heading", { name: "Windows e Office" })).toBeInTheDocument();
    expect(screen.getByRole("switch", { name: "Importar para Sites" })).toBeInTheDocument();
    expect(
      screen.getByRole("switch", { name: "Manter em segundo plano ao fechar" }),
    ).toBeInTheDocument();
    expect(
      screen.queryByRole("switch", { name: 'Adicionar "Salvar no Brivanta" no Office' }),
    ).not.toBeInTheDocument();
  });

  it("shows the program version from the shell", async () => {
    installFakeHost({ version: "2.0.79" });
    renderPanel();
    expect(await screen.findByText("v2.0.79")).toBeInTheDocument();
  });
});

describe("SettingsPanel temporary files", () => {
  const button = () =>
    within(section("Arquivos Temporários")).getByRole("button", {
      name: /Limpar arquivos|Limpando/,
    });

  it("answers outside the desktop host that it cannot clean", () => {
    renderPanel();
    fireEvent.click(button());
    expect(screen.getByText("Disponível apenas no aplicativo desktop.")).toBeInTheDocument();
  });

  it("cleans through the host, busy meanwhile, whatever number it answers", async () => {
    const fake = installFakeHost();
    const reply = deferred<number>();
    fake.handle("clear_exports_now", () => reply.promise);
    renderPanel();
    fireEvent.click(button());
    await waitFor(() => {
      expect(button()).toHaveTextContent("Limpando...");
    });
    expect(button()).toBeDisabled();
    reply.resolve(0);
    expect(
      await screen.findByText("Arquivos temporários de upload externo removidos."),
    ).toBeInTheDocument();
    expect(button()).toBeEnabled();
    expect(fake.callsOf("clear_exports_now")).toEqual([
      { kind: "command", name: "clear_exports_now", args: {} },
    ]);
  });

  it("shows the host's failure text", async () => {
    const fake = installFakeHost();
    fake.handle("clear_exports_now", () => {
      throw new Error("Não foi possível resolver %LOCALAPPDATA%.");
    });
    renderPanel();
    fireEvent.click(button());
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Não foi possível resolver %LOCALAPPDATA%.",
    );
  });
});

describe("SettingsPanel favourite sites", () => {
  const sites = [
    { id: "s-fin", name: "Financeiro", webUrl: "https://contoso.sharepoint.com/fin" },
    { id: "s-rh", name: "", webUrl: "https://contoso.sharepoint.com/rh" },
  ];
  const favorites = () => section("Gerenciar Sites Favoritos");
  const entry = (name: string) => within(favorites()).getByText(name).closest("li") as HTMLElement;

  it("lists the sites, marks the active one and keeps its connect button disabled", () => {
    renderPanel({ favoriteSites: sites });
    const active = entry("Financeiro");
    expect(within(active).getByText("Atualmente conectado")).toBeInTheDocument();
    expect(within(active).getByRole("button", { name: "Conectar" })).toBeDisabled();

    const other = entry("Site sem nome");
    expect(within(other).getByText("https://contoso.sharepoint.com/rh")).toBeInTheDocument();
    expect(within(other).queryByText("Atualmente conectado")).not.toBeInTheDocument();
    expect(within(other).getByRole("button", { name: "Conectar" })).toBeEnabled();
  });

  it("says so when there are none", () => {
    renderPanel();
    expect(
      screen.getByText(
        "Nenhum site favorito cadastrado. Adicione abaixo para criar atalhos rápidos.",
      ),
    ).toBeInTheDocument();
  });

  it("connects a favourite, busy meanwhile, and reports in the connect section", async () => {
    const reply = deferred();
    const { props } = renderPanel({
      favoriteSites: sites,
      onConnectFavoriteSite: vi.fn(() => reply.promise),
    });
    const connect = within(entry("Site sem nome")).getByRole("button", { name: "Conectar" });
    fireEvent.click(connect);
    expect(props.onConnectFavoriteSite).toHaveBeenCalledWith("s-rh");
    expect(connect).toHaveTextContent("Conectando...");
    expect(connect).toBeDisabled();

    await act(async () => {
      reply.resolve();
      await reply.promise;
    });
    expect(
      within(section("Site SharePoint conectado")).getByText("Site conectado com sucesso."),
    ).toBeInTheDocument();
    expect(connect).toHaveTextContent("Conectar");
  });

  it.each([
    [new Error("Site favorito não encontrado."), "Site favorito não encontrado."],
    [new Error(""), "Não foi possível conectar ao site selecionado."],
  ])("a failed favourite connect (%s) shows %j", async (error, text) => {
    renderPanel({ favoriteSites: sites, onConnectFavoriteSite: () => Promise.reject(error) });
    fireEvent.click(within(entry("Site sem nome")).getByRole("button", { name: "Conectar" }));
    expect(
      await within(section("Site SharePoint conectado")).findByRole("alert"),
    ).toHaveTextContent(text);
  });

  it("removes a site and says so under the form", () => {
    const { props } = renderPanel({ favoriteSites: sites });
    fireEvent.click(within(entry("Financeiro")).getByRole("button", { name: "Remover" }));
    expect(props.onRemoveFavoriteSite).toHaveBeenCalledWith("s-fin");
    expect(within(favorites()).getByRole("status")).toHaveTextContent(
      "Site removido dos favoritos.",
    );
  });

  it.each([
    [false, "Site favorito salvo."],
    [true, "Site favorito atualizado."],
  ])("saves with Enter (existed: %s) → %j, and empties the form", async (existed, text) => {
    const { props } = renderPanel({ onAddFavoriteSite: vi.fn(() => Promise.resolve(existed)) });
    const address = screen.getByLabelText("URL ou ID do site SharePoint");
    const name = screen.getByLabelText("Nome personalizado (opcional)");
    expect(name).toHaveAttribute("placeholder", "Ex: Financeiro, Projetos 2025");
    fireEvent.change(address, { target: { value: "  https://contoso.sharepoint.com/rh " } });
    fireEvent.change(name, { target: { value: "  Pessoas  " } });
    fireEvent.keyDown(name, { key: "Enter" });

    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(props.onAddFavoriteSite).toHaveBeenCalledWith(
      "https://contoso.sharepoint.com/rh",
      "Pessoas",
    );
    expect(address).toHaveValue("");
    expect(name).toHaveValue("");
  });

  it("passes no name when the custom name is blank, and shows Salvando... meanwhile", async () => {
    const reply = deferred<boolean>();
    const { props } = renderPanel({ onAddFavoriteSite: vi.fn(() => reply.promise) });
    fireEvent.change(screen.getByLabelText("URL ou ID do site SharePoint"), {
      target: { value: "s-rh" },
    });
    fireEvent.change(screen.getByLabelText("Nome personalizado (opcional)"), {
      target: { value: "   " },
    });
    fireEvent.click(screen.getByRole("button", { name: "Adicionar aos favoritos" }));
    expect(props.onAddFavoriteSite).toHaveBeenCalledWith("s-rh", undefined);
    expect(screen.getByRole("button", { name: "Salvando..." })).toBeDisabled();
    await act(async () => {
      reply.resolve(false);
      await reply.promise;
    });
    expect(screen.getByRole("button", { name: "Adicionar aos favoritos" })).toBeEnabled();
  });

  it.each([
    [
      new Error("Não foi possível localizar o site informado."),
      "Não foi possível localizar o site informado.",
    ],
    ["nope", "nope"],
    [{}, "Não foi possível salvar o site favorito."],
  ])("a failed save (%j) shows %j and keeps the texts", async (error, text) => {
    renderPanel({ onAddFavoriteSite: () => Promise.reject(error as Error) });
    const address = screen.getByLabelText("URL ou ID do site SharePoint");
    fireEvent.change(address, { target: { value: "s-x" } });
    fireEvent.click(screen.getByRole("button", { name: "Adicionar aos favoritos" }));
    expect(await within(favorites()).findByRole("alert")).toHaveTextContent(text);
    expect(address).toHaveValue("s-x");
  });

  it("refuses an empty address, and typing clears the message", () => {
    const { props } = renderPanel();
    fireEvent.click(screen.getByRole("button", { name: "Adicionar aos favoritos" }));
    expect(within(favorites()).getByRole("alert")).toHaveTextContent(
      "Informe a URL ou o ID do site SharePoint.",
    );
    expect(props.onAddFavoriteSite).not.toHaveBeenCalled();
    fireEvent.change(screen.getByLabelText("Nome personalizado (opcional)"), {
      target: { value: "F" },
    });
    expect(within(favorites()).queryByRole("alert")).not.toBeInTheDocument();
  });
});

describe("SettingsPanel connected site", () => {
  const field = () => screen.getByLabelText("URL do Novo Site SharePoint");
  const connected = () => section("Site SharePoint conectado");

  it("shows the active site, or its fallback name", () => {
    const { rerender } = renderPanel();
    expect(within(connected()).getByText("Financeiro")).toBeInTheDocument();
    expect(within(connected()).getByText("https://contoso.sharepoint.com/fin")).toBeInTheDocument();
    rerender({ activeSite: { id: "s-x", name: "" } });
    expect(within(connected()).getByText("Site conectado")).toBeInTheDocument();
  });

  it("connects the trimmed text, busy meanwhile, then empties the field", async () => {
    const reply = deferred();
    const { props } = renderPanel({ onConnectSite: vi.fn(() => reply.promise) });
    expect(field()).toHaveAttribute("placeholder", "Cole a URL do site e clique em adicionar");
    fireEvent.change(field(), { target: { value: " https://contoso.sharepoint.com/rh " } });
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(props.onConnectSite).not.toHaveBeenCalled();

    fireEvent.click(within(connected()).getByRole("button", { name: "Conectar site" }));
    expect(props.onConnectSite).toHaveBeenCalledWith("https://contoso.sharepoint.com/rh");
    expect(within(connected()).getByRole("button", { name: "Conectando..." })).toBeDisabled();
    await act(async () => {
      reply.resolve();
      await reply.promise;
    });
    expect(within(connected()).getByRole("status")).toHaveTextContent(
      "Site conectado com sucesso.",
    );
    expect(field()).toHaveValue("");
  });

  it.each([
    ["", "Informe a URL ou o ID do site SharePoint.", false],
    ["s-x", "O site foi conectado, mas as bibliotecas não puderam ser carregadas.", true],
  ])("text %j shows %j", async (text, message, called) => {
    const { props } = renderPanel({
      onConnectSite: vi.fn(() => Promise.reject(new Error(message))),
    });
    fireEvent.change(field(), { target: { value: text } });
    fireEvent.click(within(connected()).getByRole("button", { name: "Conectar site" }));
    expect(await within(connected()).findByRole("alert")).toHaveTextContent(message);
    expect(props.onConnectSite).toHaveBeenCalledTimes(called ? 1 : 0);
  });

  it("falls back to its own text for a failure without message, in English too", async () => {
    renderPanel({ language: "en", onConnectSite: () => Promise.reject(new Error("")) });
    fireEvent.change(screen.getByLabelText("New SharePoint site URL"), {
      target: { value: "s-x" },
    });
    fireEvent.click(screen.getByRole("button", { name: "Connect site" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Could not connect to the provided site.",
    );
  });
});

describe("SettingsPanel lifecycle", () => {
  it("closes from the backdrop and the close button", () => {
    const { props } = renderPanel();
    fireEvent.click(screen.getByRole("button", { name: "Fechar" }));
    const backdrop = document.querySelector(".settings-backdrop");
    if (backdrop === null) throw new Error("no backdrop");
    fireEvent.click(backdrop);
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });

  it("comes back on the first tab without messages but with the typed texts", () => {
    const { rerender } = renderPanel();
    fireEvent.click(screen.getByRole("button", { name: "Conectar site" }));
    fireEvent.change(screen.getByLabelText("URL ou ID do site SharePoint"), {
      target: { value: "s-kept" },
    });
    fireEvent.click(screen.getByRole("tab", { name: /Funcionalidades/ }));
    expect(screen.getByRole("tab", { name: /Funcionalidades/ })).toHaveAttribute(
      "aria-selected",
      "true",
    );

    rerender({ open: false });
    expect(screen.queryByRole("complementary")).not.toBeInTheDocument();
    rerender({ open: true });
    expect(screen.getByRole("tab", { name: "Configurações" })).toHaveAttribute(
      "aria-selected",
      "true",
    );
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(screen.getByLabelText("URL ou ID do site SharePoint")).toHaveValue("s-kept");
  });

  it.each([
    ["a connect", "URL do Novo Site SharePoint", "Conectar site", "onConnectSite"],
    [
      "a favourite saved",
      "URL ou ID do site SharePoint",
      "Adicionar aos favoritos",
      "onAddFavoriteSite",
    ],
  ] as const)(
    "%s answered after the drawer closed and opened again leaves the text typed since",
    async (_case, label, button, handler) => {
      const reply = deferred<boolean>();
      const { rerender } = renderPanel({ [handler]: vi.fn(() => reply.promise) });
      fireEvent.change(screen.getByLabelText(label), { target: { value: "s-first" } });
      fireEvent.click(screen.getByRole("button", { name: button }));
      rerender({ open: false });
      rerender({ open: true });
      fireEvent.change(screen.getByLabelText(label), { target: { value: "s-second" } });
      await act(async () => {
        reply.resolve(false);
        await reply.promise;
      });
      expect(screen.getByLabelText(label)).toHaveValue("s-second");
    },
  );

  it("opens the what's-new dialog through the root, and offers it only inside the host", () => {
    const outside = renderPanel();
    expect(screen.getByRole("heading", { name: "Suporte e Melhorias" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Ver novidades da versão/ })).toBeNull();
    outside.unmount();

    installFakeHost();
    const { props } = renderPanel();
    fireEvent.click(screen.getByRole("button", { name: /Ver novidades da versão/ }));
    expect(props.onShowWhatsNew).toHaveBeenCalledTimes(1);
  });
});

describe("SettingsPanel features tab", () => {
  it("shows each user feature as read once, and stores each flip", () => {
    const read = vi.fn((name: FeatureName) => name !== "ORDEM_FAVORITOS");
    const { rerender } = renderPanel({ isFeatureOn: read });
    fireEvent.click(screen.getByRole("tab", { name: /Funcionalidades/ }));
    const order = screen.getByRole("switch", { name: "Ordenar favoritos arrastando" });
    const hover = screen.getByRole("switch", { name: "Abrir ao passar o mouse" });
    expect(order).toHaveAttribute("aria-checked", "false");
    expect(hover).toHaveAttribute("aria-checked", "true");
    expect(
      screen.getByRole("switch", { name: "Sugerir a pasta de origem ao salvar do Office" }),
    ).toHaveAttribute("aria-checked", "true");
    expect(screen.getAllByRole("switch")).toHaveLength(3);

    fireEvent.click(order);
    fireEvent.click(hover);
    expect(order).toHaveAttribute("aria-checked", "true");
    expect(hover).toHaveAttribute("aria-checked", "false");
    expect(window.localStorage.getItem("brivanta.beta.feature.ORDEM_FAVORITOS")).toBe("true");
    expect(window.localStorage.getItem("brivanta.beta.feature.AUTO_OPEN_ON_HOVER")).toBe("false");

    rerender({ open: false });
    rerender({ open: true });
    expect(read).toHaveBeenCalledTimes(3);
  });
});

describe("SettingsPanel support mail", () => {
  function openedMail(fake: ReturnType<typeof installFakeHost>) {
    const target = String(fake.callsOf("shell.open")[0]?.args.target);
    const [address = "", query = ""] = target.split("?");
    const params = new URLSearchParams(query.replaceAll("+", "%2B"));
    return {
      address,
      cc: params.get("cc"),
      subject: params.get("subject"),
      body: params.get("body"),
    };
  }

  it("hands the mail in the interface language to the shell", async () => {
    const fake = installFakeHost({ version: "2.0.79" });
    renderPanel({ language: "en", theme: "light" });
    fireEvent.click(screen.getByRole("button", { name: "Send feedback" }));
    await waitFor(() => {
      expect(fake.callsOf("shell.open")).toHaveLength(1);
    });
    const mail = openedMail(fake);
    expect(mail.address).toBe("mailto:suporte%40brivanta.com.br");
    expect(mail.cc).toBe("atendimento@brivanta.com.br");
    expect(mail.subject).toBe("SUPPORT REQUEST — Brivanta Desktop");
    expect(mail.body).toContain(
      "- App version: 2.0.79\n- Language: en\n- Theme: light\n- Site: https://contoso.sharepoint.com/fin\n- User-Agent: ",
    );
  });

  it("logs a mail program that cannot be opened", async () => {
    const fake = installFakeHost();
    const failed = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const call = fake.channel.call.bind(fake.channel);
    vi.spyOn(fake.channel, "call").mockImplementation((kind, name, args) =>
      name === "shell.open"
        ? Promise.reject(new HostError("no mail program"))
        : call(kind, name, args),
    );
    renderPanel();
    fireEvent.click(screen.getByRole("button", { name: "Enviar Sugestão de Melhoria" }));
    await waitFor(() => {
      expect(failed).toHaveBeenCalledWith("Falha ao abrir e-mail de suporte", expect.any(Error));
    });
  });
});
