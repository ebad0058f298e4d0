import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ActionDialogs } from "../dialogs/ActionDialogs";
import { entry, notificationsShown, stubGraph, V1 } from "../dialogs/items/testSupport";
import { installFakeHost, uninstallFakeHost, type FakeHost } from "../host/fake";
import type { DriveSummary, LibraryEntry, UploadedItem } from "../lib/graph";
import { graphError, jsonReply } from "../test/fetchStub";
import { TestSession } from "../test/session";
import { BrivantaActions, useBrivantaActions, type BrivantaActionTable } from "./actions";
import { BrivantaAuthProvider } from "./auth";
import { FavoritesProvider, useFavorites } from "./favorites";
import { GraphClientProvider } from "./graph";
import { NotificationProvider, useNotifications } from "./notifications";

const LIBRARY: DriveSummary = { id: "d1", name: "Documentos" };
const WEB = "https://host/sites/a/Documentos";

interface Seen {
  table: BrivantaActionTable;
  favoriteIds: string[];
  favoritesLoading: boolean;
}
const seen: Seen[] = [];
const now = (): Seen => {
  const last = seen.at(-1);
  if (last === undefined) throw new Error("nothing rendered");
  return last;
};

function Capture({ onRender }: { onRender: (value: Seen) => void }) {
  const table = useBrivantaActions();
  const { favoriteItems, isLoading } = useFavorites();
  onRender({
    table,
    favoriteIds: favoriteItems.map((item) => item.id),
    favoritesLoading: isLoading,
  });
  const store = useNotifications();
  const notifications = store.notifications;
  return (
    <ul>
      {[...notifications].reverse().map((n) => (
        <li key={n.id} data-testid="notification">
          {`${n.title} / ${n.description} (${n.type})`}
          {n.action !== undefined && (
            <button type="button" onClick={() => store.invokeAction(n.action?.id ?? "")}>
              {n.action.label}
            </button>
          )}
        </li>
      ))}
    </ul>
  );
}

function renderActions(children?: ReactNode) {
  const session = new TestSession(true);
  return render(
    <BrivantaAuthProvider engine={session}>
      <GraphClientProvider>
        <NotificationProvider>
          <FavoritesProvider>
            <BrivantaActions>
              <Capture
                onRender={(value) => {
                  seen.push(value);
                }}
              />
              {children}
              <ActionDialogs />
            </BrivantaActions>
          </FavoritesProvider>
        </NotificationProvider>
      </GraphClientProvider>
    </BrivantaAuthProvider>,
  );
}

function file(id: string, name: string, webUrl?: string): LibraryEntry {
  return { ...entry(id, name), ...(webUrl === undefined ? {} : { webUrl }) };
}

let fake: FakeHost;
beforeEach(() => {
  fake = installFakeHost();
  fake.httpHandler = () => ({ status: 200, body: '{"success":true}' });
});
afterEach(() => {
  seen.length = 0;
  uninstallFakeHost();
  vi.restoreAllMocks();
});

describe("documents.openInApp", () => {
  it.each<[string, string, string]>([
    [
      "Relatório.docx",
      `${WEB}/Relatório.docx`,
      `ms-word:ofe|u|https://host/:w:/r/sites/a/Documentos/Relat%C3%B3rio.docx`,
    ],
    [
      "dados.CSV",
      `${WEB}/dados.CSV`,
      "ms-excel:ofe|u|https://host/:x:/r/sites/a/Documentos/dados.CSV",
    ],
    [
      "s.pptx",
      `https://host/:p:/r/sites/a/s.pptx`,
      "ms-powerpoint:ofe|u|https://host/:p:/r/sites/a/s.pptx",
    ],
  ])(
    "%s opens through its Office link built from the current address",
    async (name, webUrl, link) => {
      stubGraph([{ url: /\/items\/f1\?/, reply: () => jsonReply(200, { id: "f1", webUrl }) }]);
      fake.handle("open_path_in_default_app", () => null);
      renderActions();
      await act(() =>
        now().table.documents.openInApp({
          library: LIBRARY,
          document: file("f1", name, "https://host/old"),
        }),
      );
      expect(fake.callsOf("open_path_in_default_app").map((c) => c.args)).toEqual([{ path: link }]);
      expect(fake.callsOf("prepare_drag_cache_file")).toEqual([]);
    },
  );

  it.each(["Modelo.dotx", "Apresentação.ppsx", "notas.txt"])(
    "%s goes through a local copy kept six hours",
    async (name) => {
      fake.handle("prepare_drag_cache_file", () => ({ path: `/tmp/cache/${name}` }) as never);
      fake.handle("open_path_in_default_app", () => null);
      renderActions();
      await act(() =>
        now().table.documents.openInApp({
          library: LIBRARY,
          document: file("f1", name, `${WEB}/${name}`),
        }),
      );
      expect(fake.callsOf("prepare_drag_cache_file")[0]?.args).toEqual({
        token: expect.stringMatching(/^token-/) as unknown,
        driveId: "d1",
        itemId: "f1",
        fileName: name,
        ttlSeconds: 21_600,
      });
      expect(fake.callsOf("open_path_in_default_app").map((c) => c.args)).toEqual([
        { path: `/tmp/cache/${name}` },
      ]);
    },
  );

  it("reports a local copy without a path and a refused open", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    fake.handle("prepare_drag_cache_file", () => ({}) as never);
    renderActions();
    await act(() =>
      now().table.documents.openInApp({ library: LIBRARY, document: file("f1", "a.txt") }),
    );
    fake.handle("prepare_drag_cache_file", () => ({ path: "/tmp/b.txt" }) as never);
    fake.handle("open_path_in_default_app", () => {
      throw new Error("Falha ao abrir no aplicativo padrão: none");
    });
    await act(() =>
      now().table.documents.openInApp({ library: LIBRARY, document: file("f2", "b.txt") }),
    );
    expect(notificationsShown()).toEqual([
      'Erro ao abrir / Não foi possível abrir "a.txt" no app padrão. (error)',
      'Erro ao abrir / Não foi possível abrir "b.txt" no app padrão. (error)',
    ]);
  });

  it("opens the web address of an item without a drive, through the shell", async () => {
    renderActions();
    const item = { ...file("f1", "a.docx", `${WEB}/a.docx`), driveId: "" };
    await act(() => now().table.documents.openInApp({ library: LIBRARY, document: item }));
    expect(fake.opened).toEqual([`${WEB}/a.docx`]);
    expect(fake.callsOf("open_path_in_default_app")).toEqual([]);
  });
});

describe("documents.download", () => {
  const target = { library: LIBRARY, document: file("f1", "a.txt") };
  const downloadUrl = () =>
    stubGraph([
      {
        url: `${V1}/drives/d1/items/f1?$select=id`,
        reply: () => jsonReply(200, { "@microsoft.graph.downloadUrl": "http://dl/a" }),
      },
    ]);

  it("saves to the chosen path and offers to reveal it", async () => {
    downloadUrl();
    fake.saveDialogAnswer = "/home/user/Downloads/a.txt";
    fake.handle("download_url_to_path", () => ({ path: "/home/user/Downloads/a.txt" }) as never);
    fake.handle("reveal_in_file_manager", () => null);
    renderActions();
    await act(() => now().table.documents.download(target));
    expect(fake.callsOf("dialog.save")[0]?.args).toEqual({
      defaultPath: "a.txt",
      filters: [{ name: "Todos os arquivos", extensions: ["*"] }],
    });
    expect(fake.callsOf("download_url_to_path")[0]?.args).toEqual({
      url: "http://dl/a",
      filePath: "/home/user/Downloads/a.txt",
    });
    expect(notificationsShown()).toEqual([
      'Download iniciado / Baixando "a.txt"... (info)',
      'Download concluído / "a.txt" salvo em:\n/home/user/Downloads (success)Abrir pasta',
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Abrir pasta" }));
    await waitFor(() => {
      expect(fake.callsOf("reveal_in_file_manager")[0]?.args).toEqual({
        path: "/home/user/Downloads/a.txt",
      });
    });
  });

  it("ends quietly when the save dialog is cancelled", async () => {
    downloadUrl();
    fake.saveDialogAnswer = null;
    renderActions();
    await act(() => now().table.documents.download(target));
    expect(fake.callsOf("download_url_to_path")).toEqual([]);
    expect(notificationsShown()).toEqual([]);
  });

  it("warns about a folder and never shows the save dialog", async () => {
    renderActions();
    await act(() =>
      now().table.documents.download({ library: LIBRARY, document: entry("p", "Pasta", "folder") }),
    );
    expect(fake.callsOf("dialog.save")).toEqual([]);
    expect(notificationsShown()).toEqual([
      "Download indisponível / Pastas não podem ser baixadas diretamente. Selecione um ou mais arquivos para baixar. (warning)",
    ]);
  });

  it("reports a missing download address, and fails without a drive", async () => {
    stubGraph([{ url: /items\/f1/, reply: () => graphError(403, "accessDenied", "no") }]);
    renderActions();
    await act(() => now().table.documents.download(target));
    expect(notificationsShown()).toEqual(['Erro no download / Falha ao baixar "a.txt". (error)']);
    await expect(
      now().table.documents.download({
        library: LIBRARY,
        document: { ...target.document, driveId: "" },
      }),
    ).rejects.toThrow("DriveId ausente para download.");
  });

  it("opens the download address when the host's download fails", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    downloadUrl();
    fake.saveDialogAnswer = "/home/user/Downloads/a.txt";
    fake.handle("download_url_to_path", () => {
      throw new Error("Falha");
    });
    renderActions();
    await act(() => now().table.documents.download(target));
    expect(fake.opened).toEqual(["http://dl/a"]);
    expect(notificationsShown()).toEqual([
      'Download iniciado / Baixando "a.txt"... (info)',
      'Download iniciado / Abrindo "a.txt"... (info)',
    ]);
  });
});

describe("favourites", () => {
  it("adds and removes the item with their notifications", async () => {
    renderActions();
    await waitFor(() => {
      expect(fake.callsOf("http.fetch")).not.toEqual([]);
      expect(now().favoritesLoading).toBe(false);
    });
    const item = file("f1", "a.txt");
    await act(() => now().table.documents.addToFavorites({ library: LIBRARY, document: item }));
    expect(now().favoriteIds).toEqual(["f1"]);
    await act(() =>
      now().table.documents.removeFromFavorites({ library: LIBRARY, document: item }),
    );
    expect(now().favoriteIds).toEqual([]);
    expect(notificationsShown()).toEqual([
      'Favorito adicionado / O item "a.txt" foi adicionado aos favoritos. (success)',
      'Favorito removido / O item "a.txt" foi removido dos favoritos. (success)',
    ]);
  });
});

describe("libraries.upload", () => {
  const put = /\/content\?@microsoft\.graph\.conflictBehavior=/;

  it("uploads a repeated call once and cleans names", async () => {
    const graph = stubGraph([
      { method: "PUT", url: put, reply: () => jsonReply(201, { id: "n" }) },
    ]);
    renderActions();
    const files = [new File(["x"], "a:b?.txt "), new File(["yy"], "...")];
    await act(() =>
      Promise.all([
        now().table.libraries.upload({ library: LIBRARY, files }),
        now().table.libraries.upload({ library: LIBRARY, files: [...files].reverse() }),
      ]),
    );
    expect(graph.calls()).toEqual([
      "PUT /drives/d1/root:/a_b_.txt:/content?@microsoft.graph.conflictBehavior=fail",
      "PUT /drives/d1/root:/arquivo:/content?@microsoft.graph.conflictBehavior=fail",
    ]);
    expect(notificationsShown()).toEqual([
      "Upload iniciado / Enviando 2 arquivo(s)... (info)",
      'Nome ajustado / 2 arquivo(s) tiveram caracteres inválidos substituídos por "_". (info)',
      "Upload concluído / 2 arquivo(s) enviado(s). (success)",
    ]);
  });

  it("asks about a name conflict and keeps both", async () => {
    const graph = stubGraph([
      {
        method: "PUT",
        url: /conflictBehavior=fail$/,
        reply: () => graphError(409, "nameAlreadyExists", "The name already exists"),
      },
      {
        method: "PUT",
        url: /conflictBehavior=rename$/,
        reply: () => jsonReply(201, { id: "n", name: "Plano 1.docx" }),
      },
    ]);
    renderActions();
    let done: Promise<UploadedItem[]> = Promise.resolve([]);
    act(() => {
      done = now().table.libraries.upload({
        library: LIBRARY,
        files: [new File(["x"], "Plano.docx")],
        targetFolderId: "f9",
        targetFolderName: "Projetos",
      });
    });
    const dialog = await screen.findByRole("dialog", { name: "Arquivo já existe" });
    expect(dialog).toHaveAttribute("id", "brivanta-upload-conflict-dialog");
    fireEvent.click(screen.getByRole("button", { name: "Manter ambos" }));
    // The item Graph made under its new name is what the caller gets back.
    expect(await act(() => done)).toEqual([{ id: "n", name: "Plano 1.docx" }]);
    expect(graph.calls().map((c) => c.replace(/^.*conflictBehavior=/, ""))).toEqual([
      "fail",
      "rename",
    ]);
    expect(notificationsShown()).toEqual([
      'Upload iniciado / Enviando 1 arquivo(s) para "Projetos"... (info)',
      'Duplicado detectado / O arquivo "Plano.docx" já existe em "Projetos". (warning)Ver opções',
      "Upload concluído / 1 arquivo(s) enviado(s) (1 duplicado(s)). (success)",
    ]);
  });

  it("shows other failures in the upload error dialog and waits for it", async () => {
    stubGraph([
      { method: "PUT", url: put, reply: () => graphError(403, "accessDenied", "Negado") },
    ]);
    renderActions();
    let done: Promise<unknown> = Promise.resolve();
    act(() => {
      done = now().table.libraries.upload({ library: LIBRARY, files: [new File(["x"], "a.txt")] });
    });
    const dialog = await screen.findByRole("dialog", { name: 'Falha ao enviar "a.txt"' });
    expect(dialog).toHaveTextContent("Negado");
    fireEvent.click(screen.getByRole("button", { name: "OK" }));
    await act(() => done);
    expect(notificationsShown().at(-1)).toBe(
      "Upload não realizado / Nenhum arquivo foi enviado (1 erro(s)). (warning)",
    );
  });
});

describe("outside a provider", () => {
  it("only warns, naming the operation", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const tables: BrivantaActionTable[] = [];
    function Outside({ onRender }: { onRender: (table: BrivantaActionTable) => void }) {
      onRender(useBrivantaActions());
      return null;
    }
    render(
      <Outside
        onRender={(t) => {
          tables.push(t);
        }}
      />,
    );
    const outside = tables[0];
    await outside?.documents.openInApp({ library: LIBRARY, document: file("f1", "a.txt") });
    await outside?.libraries.refresh({ library: LIBRARY });
    expect(warn.mock.calls).toEqual([
      ["[BrivantaActions] openInApp"],
      ["[BrivantaActions] refreshLibrary"],
    ]);
  });
});
