import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { config } from "../../config";
import { notificationsShown, renderWithServices } from "../../dialogs/items/testSupport";
import type { LibraryEntry } from "../../lib/graph";
import { DEFAULT_FIXTURE, setUpFakeTenant } from "../../test/fakeTenant";
import { CURRENT_PREVIEW_NOTICE, VersionHistoryDialog } from "./VersionHistoryDialog";

const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";
const FIXTURE = DEFAULT_FIXTURE as { sites: { drives: { items: object[] }[] }[] };

const fake = setUpFakeTenant({
  fixture: () => {
    const fixture = structuredClone(FIXTURE);
    fixture.sites[0]?.drives[0]?.items.push(
      {
        name: "Ata.txt",
        content: "terceira",
        versions: [{ content: "primeira" }, { content: "segunda" }],
      },
      // The build's allowed preview origin is the fake's fixed one.
      {
        name: "Plano v.docx",
        size: 100,
        versions: [{ size: 50 }],
        preview: { getUrl: `${config.previewFrameSources[0] ?? ""}/_preview/plano` },
      },
    );
    return fixture;
  },
  routeGraph: true,
});

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  Object.assign(URL, {
    createObjectURL: vi.fn(() => "blob:version"),
    revokeObjectURL: vi.fn(),
  });
});

async function entryFor(name: string): Promise<LibraryEntry> {
  const { item } = await fake.item({ drive: DRIVE, path: `/${name}` });
  const root = await fake.item({ drive: DRIVE, path: "/" });
  return {
    id: item.id,
    name,
    kind: "file",
    size: "—",
    modified: "—",
    driveId: DRIVE,
    parentId: root.item.id,
    mimeType: name.endsWith(".txt") ? "text/plain" : undefined,
    webUrl: `https://contoso.sharepoint.com/sites/Financeiro/Shared%20Documents/${name}`,
    isFavorite: false,
  };
}

async function exists(path: string): Promise<boolean> {
  try {
    await fake.item({ drive: DRIVE, path });
    return true;
  } catch {
    return false;
  }
}

function card(id: string): HTMLElement {
  const found = screen.getByText(`Versão ${id}`).closest("li");
  if (found === null) throw new Error(`no card for ${id}`);
  return found;
}

describe("the version history", () => {
  it("without a drive id shows only its reason and cannot reload", () => {
    renderWithServices(
      <VersionHistoryDialog
        isOpen
        onClose={vi.fn()}
        document={{
          id: "x",
          name: "a.txt",
          kind: "file",
          size: "",
          modified: "",
          driveId: "",
          isFavorite: false,
        }}
      />,
    );
    expect(
      screen.getByText("Não foi possível carregar versões: item sem driveId."),
    ).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Atualizar" })).toBeDisabled();
  });

  it("lists the versions newest first and restores an older one as a new file beside the document", async () => {
    const onRestored = vi.fn();
    renderWithServices(
      <VersionHistoryDialog
        isOpen
        onClose={vi.fn()}
        document={await entryFor("Ata.txt")}
        onRestored={onRestored}
      />,
    );
    expect(await screen.findByText("Versão 3.0")).toBeInTheDocument();
    expect(screen.getAllByText(/^Versão \d\.0$/).map((e) => e.textContent)).toEqual([
      "Versão 3.0",
      "Versão 2.0",
      "Versão 1.0",
    ]);
    expect(within(card("2.0")).getByText("Por: Ana Souza")).toBeInTheDocument();

    fireEvent.click(within(card("1.0")).getByRole("button", { name: "Restaurar" }));
    const confirm = screen.getByRole("dialog", { name: "Restaurar versão" });
    expect(confirm).toHaveTextContent("Será criadoAta (versão 1.0).txt");
    expect(within(confirm).queryByText("Essa já é a versão atual.")).toBeNull();
    fireEvent.click(within(confirm).getByRole("button", { name: "Confirmar" }));
    await waitFor(() => {
      expect(notificationsShown()).toContain(
        'Versão restaurada / Versão 1.0: criado novo arquivo "Ata (versão 1.0).txt" (success)',
      );
    });
    expect(onRestored).toHaveBeenCalledTimes(1);
    expect((await fake.item({ drive: DRIVE, path: "/Ata (versão 1.0).txt" })).content?.size).toBe(
      8,
    );
    // The document itself is untouched.
    expect((await fake.item({ drive: DRIVE, path: "/Ata.txt" })).content?.size).toBe(8);
  });

  it("warns before copying the current version, which the service makes by a copy", async () => {
    renderWithServices(
      <VersionHistoryDialog isOpen onClose={vi.fn()} document={await entryFor("Ata.txt")} />,
    );
    fireEvent.click(
      within(await screen.findByText("Versão 3.0").then(() => card("3.0"))).getByRole("button", {
        name: "Restaurar",
      }),
    );
    const confirm = screen.getByRole("dialog", { name: "Restaurar versão" });
    expect(confirm).toHaveTextContent("Essa já é a versão atual.");
    expect(confirm).toHaveTextContent("Deseja criar uma cópia mesmo assim?");
    fireEvent.click(within(confirm).getByRole("button", { name: "Confirmar" }));
    await waitFor(() => {
      expect(notificationsShown().join("\n")).toContain(
        'Versão 3.0: cópia criada como "Ata (versão 3.0).txt"',
      );
    });
    await waitFor(async () => {
      expect(await exists("/Ata (versão 3.0).txt")).toBe(true);
    });
  });

  it.each([
    [409, "Conflito ao criar a cópia da versão 2.0. Já existe um arquivo com esse nome."],
    [403, "Sem permissão para restaurar a versão 2.0 como novo arquivo."],
    [404, "Não foi possível localizar a versão 2.0 (item ou versão não encontrada)."],
  ])("a restore answered %i names its reason", async (status, reason) => {
    await fake.setFault({ method: "PUT", path: "*/content", status });
    renderWithServices(
      <VersionHistoryDialog isOpen onClose={vi.fn()} document={await entryFor("Ata.txt")} />,
    );
    await screen.findByText("Versão 2.0");
    fireEvent.click(within(card("2.0")).getByRole("button", { name: "Restaurar" }));
    fireEvent.click(screen.getByRole("button", { name: "Confirmar" }));
    await waitFor(() => {
      expect(notificationsShown()).toContain(`Falha ao restaurar versão / ${reason} (error)`);
    });
    expect(screen.queryByRole("dialog", { name: "Restaurar versão" })).toBeNull();
  });

  it("shows an older version's own content, and the current content where the service refuses the newest", async () => {
    const made: Blob[] = [];
    Object.assign(URL, {
      createObjectURL: vi.fn((blob: Blob) => {
        made.push(blob);
        return `blob:v${String(made.length)}`;
      }),
    });
    renderWithServices(
      <VersionHistoryDialog isOpen onClose={vi.fn()} document={await entryFor("Ata.txt")} />,
    );
    await screen.findByText("Versão 2.0");
    fireEvent.click(within(card("2.0")).getByRole("button", { name: "Visualizar" }));
    const view = await screen.findByRole("dialog", { name: "Visualização — Versão 2.0" });
    expect(await within(view).findByTitle("preview")).toHaveAttribute("src", "blob:v1");
    expect(made[0]?.type).toMatch(/^text\/plain/);
    fireEvent.click(within(view).getByRole("button", { name: "Fechar" }));

    fireEvent.click(within(card("3.0")).getByRole("button", { name: "Visualizar" }));
    const current = await screen.findByRole("dialog", { name: "Visualização — Versão 3.0" });
    expect(await within(current).findByTitle("preview")).toHaveAttribute("src", "blob:v2");
    const log = await fake.requestLog();
    expect(log.map((e) => `${e.method} ${e.path.replace(/\/items\/[^/]+/, "/items/X")}`)).toEqual(
      expect.arrayContaining([
        expect.stringMatching(/GET \/v1\.0\/drives\/.+\/items\/X\/versions\/3\.0\/content/),
        expect.stringMatching(/GET \/_layouts\/15\/download\.aspx/),
      ]),
    );
  });

  it("shows any version of an Office document through the item's current preview, and says so", async () => {
    renderWithServices(
      <VersionHistoryDialog isOpen onClose={vi.fn()} document={await entryFor("Plano v.docx")} />,
    );
    await screen.findByText("Versão 1.0");
    await fake.clearLog();
    fireEvent.click(within(card("1.0")).getByRole("button", { name: "Visualizar" }));
    const view = await screen.findByRole("dialog", { name: "Visualização — Versão 1.0" });
    const frame = await within(view).findByTitle("preview");
    expect(frame).toHaveAttribute("src", `${config.previewFrameSources[0] ?? ""}/_preview/plano`);
    expect(within(view).getByText(CURRENT_PREVIEW_NOTICE)).toBeInTheDocument();
    const log = await fake.requestLog();
    expect(log.some((e) => e.path.includes("/versions/"))).toBe(false);
  });

  it("a failed list shows the error's text", async () => {
    await fake.setFault({
      method: "GET",
      path: "*/versions",
      status: 500,
      body: { error: { code: "x", message: "Fora do ar" } },
    });
    renderWithServices(
      <VersionHistoryDialog isOpen onClose={vi.fn()} document={await entryFor("Ata.txt")} />,
    );
    expect(await screen.findByText("Fora do ar")).toBeInTheDocument();
  });
});
