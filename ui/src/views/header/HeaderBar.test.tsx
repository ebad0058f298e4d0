import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, onTestFinished, vi } from "vitest";
import type { FavoriteSite } from "../../lib/favorites";
import { NOTIFICATIONS_KEY, type NotificationEntry } from "../../lib/notifications";
import type { SessionAccount } from "../../lib/session";
import { featureKey } from "../../lib/settings";
import { BrivantaAuthProvider } from "../../services/auth";
import { GraphClientProvider } from "../../services/graph";
import { FavoritesProvider } from "../../services/favorites";
import { NotificationProvider } from "../../services/notifications";
import { jsonReply, scriptedFetch, type StubRoute } from "../../test/fetchStub";
import { TestSession } from "../../test/session";
import { HeaderBar, type HeaderBarProps } from "./HeaderBar";

class AccountSession extends TestSession {
  constructor(account: SessionAccount | null) {
    super(false);
    this.update({ account });
  }
}

const FIN: FavoriteSite = { id: "s-fin", name: "Financeiro", webUrl: "https://c/sites/fin" };

function stubFetch(userData: unknown = {}, extra: StubRoute[] = []) {
  const stub = scriptedFetch([
    { url: /\/api\/get-user-data-app$/, reply: () => jsonReply(200, userData) },
    ...extra,
  ]);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => stub.fetch(input as string, init));
  return stub;
}

/** The header with the search values kept as the root keeps them. */
function Harness(props: Partial<HeaderBarProps>) {
  const [searchQuery, setSearchQuery] = useState("");
  const [filterType, setFilterType] = useState("all");
  const [searchScope, setSearchScope] = useState("current");
  return (
    <HeaderBar
      onToggleSidebar={vi.fn()}
      sidebarCollapsed={false}
      onOpenSettings={vi.fn()}
      onOpenFavorites={vi.fn()}
      showSiteShortcuts
      favoriteSites={[]}
      onConnectFavoriteSite={() => Promise.resolve()}
      searchQuery={searchQuery}
      onSearchQueryChange={setSearchQuery}
      filterType={filterType}
      onFilterTypeChange={setFilterType}
      searchScope={searchScope}
      onSearchScopeChange={setSearchScope}
      {...props}
    />
  );
}

function mount(
  props: Partial<HeaderBarProps> = {},
  session: TestSession = new AccountSession({ username: "ana@contoso.com", name: "Ana Souza" }),
) {
  const utils = render(
    <BrivantaAuthProvider engine={session}>
      <GraphClientProvider>
        <NotificationProvider>
          <FavoritesProvider>
            <Harness {...props} />
          </FavoritesProvider>
        </NotificationProvider>
      </GraphClientProvider>
    </BrivantaAuthProvider>,
  );
  return { ...utils, session };
}

function entry(id: string, title: string, read: boolean, type = "info"): NotificationEntry {
  return {
    id,
    title,
    description: `${title} (detalhe)`,
    time: "",
    type: type as NotificationEntry["type"],
    read,
    timestamp: Date.now() - 60_000,
  };
}

function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

const bell = () => screen.getByRole("button", { name: "Notificações" });
const notificationsPanel = () => screen.queryByRole("region", { name: "Notificações" });
const favoritesDropdown = () => screen.queryByRole("region", { name: "Favoritos" });

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("HeaderBar account menu", () => {
  it("shows the account, the session status with the last sync, and signs out", async () => {
    stubFetch({ last_active: "2026-12-15T14:07:45" });
    const { session } = mount();
    const account = screen.getByRole("button", { name: "Conta" });
    expect(account).toHaveTextContent("A");

    fireEvent.click(account);
    const menu = screen.getByRole("region", { name: "Conta" });
    expect(menu).toHaveTextContent("Ana Souza");
    expect(menu).toHaveTextContent("ana@contoso.com");
    expect(menu).toHaveTextContent("Status da Sessão");
    expect(menu).toHaveTextContent("Conectado");
    await waitFor(() => {
      expect(menu).toHaveTextContent("Última sincronização: 14:07");
    });

    fireEvent.click(within(menu).getByRole("button", { name: "Encerrar Sessão" }));
    await waitFor(() => {
      expect(session.getSnapshot().account).toBeNull();
    });
  });

  it.each([
    ["no name", { username: "" }, "U", "Usuário", "usuario@example.com"],
    ["a blank name", { username: "bia@contoso.com", name: " " }, "U", "Usuário", "bia@contoso.com"],
    [
      "a lower-case name",
      { username: "c@contoso.com", name: "carla" },
      "C",
      "carla",
      "c@contoso.com",
    ],
  ])("with %s shows its letter and its names", (_case, account, letter, name, address) => {
    stubFetch();
    mount({}, new AccountSession(account));
    fireEvent.click(screen.getByRole("button", { name: "Conta" }));
    const menu = screen.getByRole("region", { name: "Conta" });
    expect(screen.getByRole("button", { name: "Conta" })).toHaveTextContent(letter);
    expect(menu).toHaveTextContent(name);
    expect(menu).toHaveTextContent(address);
    expect(menu).not.toHaveTextContent("Última sincronização");
  });

  it("shows the user's photo and releases it when the header goes", async () => {
    const created = vi.fn(() => "blob:photo-1");
    const revoked = vi.fn();
    // jsdom has no object addresses; these stand in for the browser's.
    const saved = (["createObjectURL", "revokeObjectURL"] as const).map(
      (key) => [key, Object.getOwnPropertyDescriptor(URL, key)] as const,
    );
    Object.assign(URL, { createObjectURL: created, revokeObjectURL: revoked });
    onTestFinished(() => {
      for (const [key, descriptor] of saved) {
        if (descriptor === undefined) Reflect.deleteProperty(URL, key);
        else Object.defineProperty(URL, key, descriptor);
      }
    });
    stubFetch({}, [{ url: /\/me\/photo\/\$value$/, reply: () => new Response(new Blob(["jpg"])) }]);
    const { container, unmount } = mount();
    await waitFor(() => {
      expect(container.querySelector("img.account-avatar")).toHaveAttribute("src", "blob:photo-1");
    });
    unmount();
    expect(revoked).toHaveBeenCalledWith("blob:photo-1");
  });

  it("closes the filter panel and the account menu on a click outside them", () => {
    stubFetch();
    const { container } = mount();
    fireEvent.click(screen.getByRole("button", { name: "Filtros" }));
    fireEvent.click(screen.getByRole("button", { name: "Conta" }));
    expect(screen.getByRole("group", { name: "Filtros" })).toBeInTheDocument();
    expect(screen.getByRole("region", { name: "Conta" })).toBeInTheDocument();

    const layer = container.querySelector(".header-layer");
    if (layer === null) throw new Error("no layer");
    fireEvent.click(layer);
    expect(screen.queryByRole("group", { name: "Filtros" })).not.toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Conta" })).not.toBeInTheDocument();
    expect(container.querySelector(".header-layer")).toBeNull();
  });
});

describe("HeaderBar notifications", () => {
  function seed(entries: NotificationEntry[]) {
    window.localStorage.setItem(NOTIFICATIONS_KEY, JSON.stringify(entries));
  }

  it("shows the unread dot, marks entries read one by one or all at once, and clears", () => {
    stubFetch();
    seed([
      entry("n1", "Sucesso", false, "success"),
      entry("n2", "Erro ao renomear", false, "error"),
      entry("n3", "Download concluído", true),
    ]);
    const { container } = mount();
    const dot = () => within(bell()).queryByTestId("unread-dot");
    expect(dot()).toBeInTheDocument();

    fireEvent.click(bell());
    const panel = notificationsPanel();
    if (panel === null) throw new Error("panel not open");
    const items = within(panel).getAllByRole("listitem");
    expect(items.map((i) => i.querySelector(".notification-title")?.textContent)).toEqual([
      "Sucesso",
      "Erro ao renomear",
      "Download concluído",
    ]);
    expect(within(panel).getAllByTestId("entry-unread")).toHaveLength(2);
    expect(
      [...container.querySelectorAll(".notifications-list .notification-icon")].map((i) =>
        i.getAttribute("data-type"),
      ),
    ).toEqual(["success", "error", "info"]);

    fireEvent.click(within(panel).getByRole("button", { name: /^Sucesso/ }));
    expect(within(panel).getAllByTestId("entry-unread")).toHaveLength(1);
    expect(dot()).toBeInTheDocument();

    fireEvent.click(within(panel).getByRole("button", { name: "Marcar todas como lidas" }));
    expect(within(panel).queryByTestId("entry-unread")).not.toBeInTheDocument();
    expect(dot()).not.toBeInTheDocument();
    expect(
      within(panel).queryByRole("button", { name: "Marcar todas como lidas" }),
    ).not.toBeInTheDocument();

    fireEvent.click(within(panel).getByRole("button", { name: "Limpar Notificações" }));
    expect(panel).toHaveTextContent("Nenhuma notificação nova");
    expect(window.localStorage.getItem(NOTIFICATIONS_KEY)).toBe("[]");
  });

  it("offers no action button in the list", () => {
    stubFetch();
    seed([
      { ...entry("n1", "Download concluído", false), action: { id: "a", label: "Abrir pasta" } },
    ]);
    mount();
    fireEvent.click(bell());
    expect(screen.queryByRole("button", { name: "Abrir pasta" })).not.toBeInTheDocument();
  });

  it("opens on hover after 500 ms and closes 250 ms after the pointer leaves", () => {
    vi.useFakeTimers();
    stubFetch();
    mount();
    const area = bell().parentElement as HTMLElement;
    fireEvent.mouseEnter(area);
    advance(499);
    expect(notificationsPanel()).toBeNull();
    advance(1);
    expect(notificationsPanel()).not.toBeNull();

    fireEvent.mouseLeave(area);
    advance(249);
    expect(notificationsPanel()).not.toBeNull();
    advance(1);
    expect(notificationsPanel()).toBeNull();
  });

  it("stays open after a click when the pointer leaves, and closes on a press outside", () => {
    vi.useFakeTimers();
    stubFetch();
    mount();
    const area = bell().parentElement as HTMLElement;
    fireEvent.mouseEnter(area);
    fireEvent.click(bell());
    expect(notificationsPanel()).not.toBeNull();
    fireEvent.mouseLeave(area);
    advance(1_000);
    expect(notificationsPanel()).not.toBeNull();
    // A click on the bell of a pinned panel keeps it open and pinned.
    fireEvent.mouseEnter(area);
    fireEvent.click(bell());
    fireEvent.mouseLeave(area);
    advance(1_000);
    expect(notificationsPanel()).not.toBeNull();

    fireEvent.mouseDown(notificationsPanel() as HTMLElement);
    expect(notificationsPanel()).not.toBeNull();
    fireEvent.mouseDown(screen.getByRole("searchbox"));
    expect(notificationsPanel()).toBeNull();

    // Unpinned again: a hover-opened panel closes when the pointer leaves.
    fireEvent.mouseEnter(area);
    advance(500);
    fireEvent.mouseLeave(area);
    advance(250);
    expect(notificationsPanel()).toBeNull();
  });
});

describe("HeaderBar favourites", () => {
  it("opens the drop-down only after 500 ms of hovering and keeps it through a short leave", () => {
    vi.useFakeTimers();
    stubFetch();
    mount({ favoriteSites: [FIN] });
    const area = screen.getByRole("button", { name: "Favoritos" }).parentElement as HTMLElement;

    fireEvent.mouseEnter(area);
    advance(400);
    fireEvent.mouseLeave(area);
    advance(1_000);
    expect(favoritesDropdown()).toBeNull();

    fireEvent.mouseEnter(area);
    advance(500);
    expect(favoritesDropdown()).toHaveTextContent("Financeiro");
    fireEvent.mouseLeave(area);
    advance(200);
    fireEvent.mouseEnter(area);
    advance(1_000);
    expect(favoritesDropdown()).not.toBeNull();
    fireEvent.mouseLeave(area);
    advance(250);
    expect(favoritesDropdown()).toBeNull();
  });

  it.each([
    ["the settings drawer", () => screen.getByRole("button", { name: "Configurações" })],
    ["the notifications panel", bell],
  ])("closes the drop-down 250 ms after %s opens over it", (_case, opener) => {
    vi.useFakeTimers();
    stubFetch();
    const onOpenSettings = vi.fn();
    mount({ favoriteSites: [FIN], onOpenSettings });
    const area = screen.getByRole("button", { name: "Favoritos" }).parentElement as HTMLElement;
    fireEvent.mouseEnter(area);
    advance(500);
    expect(favoritesDropdown()).not.toBeNull();

    // What opens over it leaves the page no pointer leave to hear.
    fireEvent.click(opener());
    advance(249);
    expect(favoritesDropdown()).not.toBeNull();
    advance(1);
    expect(favoritesDropdown()).toBeNull();
  });

  it("opens nothing on hover with the hover feature off; clicks still work", () => {
    vi.useFakeTimers();
    window.localStorage.setItem(featureKey("AUTO_OPEN_ON_HOVER"), "false");
    stubFetch();
    const onOpenFavorites = vi.fn();
    mount({ favoriteSites: [FIN], onOpenFavorites });
    const favorites = screen.getByRole("button", { name: "Favoritos" });
    fireEvent.mouseEnter(favorites.parentElement as HTMLElement);
    fireEvent.mouseEnter(bell().parentElement as HTMLElement);
    advance(2_000);
    expect(favoritesDropdown()).toBeNull();
    expect(notificationsPanel()).toBeNull();

    fireEvent.click(favorites);
    fireEvent.click(bell());
    expect(onOpenFavorites).toHaveBeenCalledTimes(1);
    expect(notificationsPanel()).not.toBeNull();
  });

  it("never shows the drop-down while the favourites panel is open", () => {
    vi.useFakeTimers();
    stubFetch();
    mount({ favoriteSites: [FIN], favoritesOpen: true });
    fireEvent.mouseEnter(
      screen.getByRole("button", { name: "Favoritos" }).parentElement as HTMLElement,
    );
    advance(1_000);
    expect(favoritesDropdown()).toBeNull();
  });

  it("opens the panel from the drop-down and connects a site from it", () => {
    vi.useFakeTimers();
    stubFetch();
    const onOpenFavorites = vi.fn();
    const onConnectFavoriteSite = vi.fn(() => Promise.resolve());
    mount({
      favoriteSites: [FIN, { id: "s-x", name: "", webUrl: "" }],
      onOpenFavorites,
      onConnectFavoriteSite,
    });
    const area = screen.getByRole("button", { name: "Favoritos" }).parentElement as HTMLElement;
    fireEvent.mouseEnter(area);
    advance(500);
    const dropdown = favoritesDropdown() as HTMLElement;
    fireEvent.click(within(dropdown).getByRole("button", { name: "Ver todos os favoritos" }));
    expect(onOpenFavorites).toHaveBeenCalledTimes(1);
    expect(favoritesDropdown()).toBeNull();

    fireEvent.mouseEnter(area);
    advance(500);
    // A site without name or address is shown by its id.
    fireEvent.click(
      within(favoritesDropdown() as HTMLElement).getByRole("button", { name: "s-x" }),
    );
    expect(onConnectFavoriteSite).toHaveBeenCalledWith("s-x");
    expect(favoritesDropdown()).toBeNull();
  });

  it("lists the drop-down's empty line without favourite sites", () => {
    vi.useFakeTimers();
    stubFetch();
    mount();
    fireEvent.mouseEnter(
      screen.getByRole("button", { name: "Favoritos" }).parentElement as HTMLElement,
    );
    advance(500);
    expect(favoritesDropdown()).toHaveTextContent("Nenhum site favorito ainda.");
  });
});

describe("HeaderBar site shortcuts", () => {
  const shortcuts = () => screen.queryByRole("navigation", { name: "Sites favoritos" });

  it("shows one button per favourite site and connects it", () => {
    stubFetch();
    const onConnectFavoriteSite = vi.fn(() => Promise.resolve());
    mount({
      favoriteSites: [FIN, { id: "s-rh", name: "", webUrl: "https://c/sites/rh" }],
      onConnectFavoriteSite,
    });
    const nav = shortcuts() as HTMLElement;
    const buttons = within(nav).getAllByRole("button");
    expect(buttons.map((b) => [b.textContent, b.getAttribute("title")])).toEqual([
      ["Financeiro", "Financeiro"],
      ["Site", "https://c/sites/rh"],
    ]);
    fireEvent.click(buttons[1] as HTMLElement);
    expect(onConnectFavoriteSite).toHaveBeenCalledWith("s-rh");
  });

  it("hides the shortcuts when they are switched off", () => {
    stubFetch();
    mount({ favoriteSites: [FIN], showSiteShortcuts: false });
    expect(shortcuts()).toBeNull();
  });

  it("falls back to the favourites store's sites when the root passes none", async () => {
    stubFetch({ favorite_sites: [{ id: "s-rh", name: "Pessoas", webUrl: "https://c/rh" }] });
    mount({ favoriteSites: [] });
    const nav = await screen.findByRole("navigation", { name: "Sites favoritos" });
    expect(within(nav).getByRole("button")).toHaveTextContent("Pessoas");
  });

  it.each([
    ["its message", new Error("Site favorito não encontrado."), "Site favorito não encontrado."],
    [
      "the fixed text without a message",
      new Error(""),
      "Não foi possível conectar ao site selecionado.",
    ],
  ])("reports a failed connection with %s", async (_case, failure, text) => {
    stubFetch();
    mount({ favoriteSites: [FIN], onConnectFavoriteSite: () => Promise.reject(failure) });
    fireEvent.click(within(shortcuts() as HTMLElement).getByRole("button", { name: "Financeiro" }));
    await waitFor(() => {
      expect(within(bell()).queryByTestId("unread-dot")).toBeInTheDocument();
    });
    fireEvent.click(bell());
    const panel = notificationsPanel() as HTMLElement;
    expect(panel).toHaveTextContent("Falha ao conectar");
    expect(panel).toHaveTextContent(text);
    expect(panel.querySelector(".notification-icon")).toHaveAttribute("data-type", "error");
  });
});

describe("HeaderBar search", () => {
  it("passes every change of the text and clears it", () => {
    stubFetch();
    mount();
    const field = screen.getByRole("searchbox");
    expect(field).toHaveAttribute("placeholder", "Pesquisar...");
    expect(screen.queryByRole("button", { name: "Limpar pesquisa" })).not.toBeInTheDocument();
    fireEvent.change(field, { target: { value: "plano" } });
    expect(field).toHaveValue("plano");
    fireEvent.click(screen.getByRole("button", { name: "Limpar pesquisa" }));
    expect(field).toHaveValue("");
    expect(screen.queryByRole("button", { name: "Limpar pesquisa" })).not.toBeInTheDocument();
  });

  it("marks a changed scope or type on the filter button until the filters are cleared", () => {
    stubFetch();
    mount();
    const toggle = screen.getByRole("button", { name: "Filtros" });
    const dotted = () => within(toggle).queryByTestId("filter-dot") !== null;
    expect(toggle).toHaveAttribute("data-active", "false");
    fireEvent.click(toggle);
    expect(toggle).toHaveAttribute("data-active", "true");
    expect(dotted()).toBe(false);
    const panel = screen.getByRole("group", { name: "Filtros" });
    expect(within(panel).queryByRole("button", { name: "Limpar filtros" })).not.toBeInTheDocument();

    fireEvent.click(within(panel).getByRole("button", { name: "Pasta + sub" }));
    expect(within(panel).getByRole("button", { name: "Pasta + sub" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    fireEvent.click(within(panel).getByRole("button", { name: "PowerPoint" }));
    expect(dotted()).toBe(true);

    // Closed, the button stays active and dotted.
    fireEvent.click(toggle);
    expect(screen.queryByRole("group", { name: "Filtros" })).not.toBeInTheDocument();
    expect(toggle).toHaveAttribute("data-active", "true");

    fireEvent.click(toggle);
    fireEvent.click(screen.getByRole("button", { name: "Limpar filtros" }));
    const reset = screen.getByRole("group", { name: "Filtros" });
    expect(within(reset).getByRole("button", { name: "Pasta Atual" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    expect(within(reset).getByRole("button", { name: "Todos" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    expect(dotted()).toBe(false);
    expect(screen.queryByRole("button", { name: "Limpar filtros" })).not.toBeInTheDocument();
  });

  it("offers the three scopes and the ten types", () => {
    stubFetch();
    mount();
    fireEvent.click(screen.getByRole("button", { name: "Filtros" }));
    const group = (name: string) =>
      within(screen.getByRole("region", { name }))
        .getAllByRole("button")
        .map((b) => b.textContent);
    expect(group("Escopo da Pesquisa")).toEqual(["Pasta Atual", "Pasta + sub", "Tudo"]);
    expect(group("Tipo de Arquivo")).toEqual([
      "Todos",
      "Pastas",
      "Word",
      "Excel",
      "PowerPoint",
      "PDF",
      "Imagens",
      "Vídeos",
      "E-mails",
      "Zip",
    ]);
  });
});
