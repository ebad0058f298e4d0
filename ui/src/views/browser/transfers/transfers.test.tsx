// The library browser's ways out to the desktop over the fake host: the zip into the folder
// shown (never replacing a file unasked), the export for another site's upload with its
// clipboard path, and the drag-out's held press.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, uninstallFakeHost, type FakeHost } from "../../../host/fake";
import { jsonReply, scriptedFetch } from "../../../test/fetchStub";
import { browserProps, mountBrowser, notes, row } from "../testProps";

let listing: object[];
let host: FakeHost;

const mount = () => mountBrowser(browserProps(), "b.txt");

function select(...names: string[]) {
  for (const name of names) fireEvent.click(within(row(name)).getByRole("checkbox"));
}

function barButton(name: string): HTMLElement {
  return within(screen.getByRole("toolbar", { name: "Seleção" })).getByRole("button", { name });
}

beforeEach(() => {
  window.localStorage.clear();
  listing = [
    { id: "p1", name: "Pasta", folder: {} },
    { id: "a", name: "a.txt", file: {}, size: 1 },
    { id: "b", name: "b.txt", file: {}, size: 2, parentReference: { driveId: "d1" } },
    { id: "z", name: "Brivanta-2026-03-04.zip", file: {}, size: 3 },
  ];
  const graph = scriptedFetch([
    {
      url: /\/drives\/d1\/root\/children/,
      reply: () => jsonReply(200, { value: listing }),
    },
    { url: /get-user-data-app/, reply: () => jsonReply(200, {}) },
    { method: "POST", url: /save-user-data-app/, reply: () => jsonReply(200, {}) },
  ]);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => graph.fetch(input as string, init));
  host = installFakeHost();
  // The maker's service, reached through the host inside it.
  host.httpHandler = () => ({ status: 200, body: "{}" });
});

afterEach(() => {
  uninstallFakeHost();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("zip into the folder shown", () => {
  it("zips the selected files under the typed name and leaves the folder out", async () => {
    host.handle("zip_and_upload_to_sharepoint", () => ({ zip_name: "lote.zip" }));
    await mount();
    select("Pasta", "a.txt", "b.txt");
    fireEvent.click(barButton("Compactar no SharePoint"));
    const dialog = screen.getByRole("dialog", { name: "Compactar no SharePoint" });
    const field = within(dialog).getByPlaceholderText("Ex: documentos-2025");
    expect(field).toHaveValue(`Brivanta-${new Date().toISOString().slice(0, 10)}`);
    fireEvent.change(field, { target: { value: "  " } });
    expect(within(dialog).getByRole("button", { name: "Compactar" })).toBeDisabled();
    fireEvent.change(field, { target: { value: " lote " } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => {
      expect(notes()).toContain('ZIP criado / "lote.zip" salvo na pasta atual.');
    });
    expect(notes()).toContain("Compactando... / Preparando 2 arquivo(s).");
    expect(host.callsOf("zip_and_upload_to_sharepoint")[0]?.args).toMatchObject({
      items: [
        { driveId: "d1", itemId: "a", fileName: "a.txt" },
        { driveId: "d1", itemId: "b", fileName: "b.txt" },
      ],
      driveId: "d1",
      parentId: "root",
      zipName: "lote",
    });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("never replaces a file of the same name: keeps both under a free name, or cancels", async () => {
    host.handle("zip_and_upload_to_sharepoint", (a) => ({ zip_name: a.zipName }));
    await mount();
    select("a.txt");
    for (const answer of ["Cancelar", "Manter ambos"]) {
      fireEvent.click(barButton("Compactar no SharePoint"));
      const dialog = screen.getByRole("dialog", { name: "Compactar no SharePoint" });
      const field = within(dialog).getByPlaceholderText("Ex: documentos-2025");
      // Another case of the same name is the same name to SharePoint.
      fireEvent.change(field, { target: { value: "BRIVANTA-2026-03-04" } });
      fireEvent.click(within(dialog).getByRole("button", { name: "Compactar" }));
      await within(dialog).findByRole("alert");
      expect(host.callsOf("zip_and_upload_to_sharepoint")).toHaveLength(0);
      fireEvent.click(within(dialog).getByRole("button", { name: answer }));
    }
    await waitFor(() => {
      expect(host.callsOf("zip_and_upload_to_sharepoint")).toHaveLength(1);
    });
    expect(host.callsOf("zip_and_upload_to_sharepoint")[0]?.args.zipName).toBe(
      "BRIVANTA-2026-03-04 (1).zip",
    );
  });

  it("says what is missing: files, or the desktop app", async () => {
    await mount();
    select("Pasta");
    fireEvent.click(barButton("Compactar no SharePoint"));
    fireEvent.click(screen.getByRole("button", { name: "Compactar" }));
    expect(notes()).toContain("Ação indisponível / Selecione ao menos um arquivo para compactar.");
    uninstallFakeHost();
    select("Pasta", "a.txt");
    fireEvent.click(barButton("Compactar no SharePoint"));
    fireEvent.click(screen.getByRole("button", { name: "Compactar" }));
    expect(notes()).toContain(
      "Disponível apenas no app / Abra no aplicativo desktop para usar esta função.",
    );
  });

  it("shows the host's failure", async () => {
    host.handle("zip_and_upload_to_sharepoint", () => {
      throw new Error("Upload falhou: 507");
    });
    await mount();
    select("a.txt");
    fireEvent.click(barButton("Compactar no SharePoint"));
    fireEvent.click(screen.getByRole("button", { name: "Compactar" }));
    await waitFor(() => {
      expect(notes()).toContain("Erro / Upload falhou: 507");
    });
  });
});

describe("export for another site's upload", () => {
  it.each<[string, object, string]>([
    [
      "a zip of two",
      { copied_path: "/x/Brivanta-upload-1.zip", used_zip: true, copied_only_last_path: false },
      "ZIP pronto para upload / No site, clique em “Selecionar arquivo”, cole o caminho e pressione Enter.",
    ],
    [
      "only the last of several files",
      { copiedPath: "/x/b.txt", usedZip: false, copiedOnlyLastPath: true },
      "Caminho copiado / Cole em “Selecionar arquivo”. (Somente o último caminho foi copiado — para vários, recomendo ZIP.)",
    ],
  ])("%s: the path goes on the clipboard", async (_, reply, said) => {
    host.handle("prepare_external_upload", () => reply as never);
    await mount();
    select("Pasta", "a.txt", "b.txt");
    fireEvent.click(barButton("Exportar como ZIP"));
    await waitFor(() => {
      expect(notes()).toContain(said);
    });
    expect(notes()).toContain("Pastas ignoradas / 1 pasta(s) não podem ser exportadas.");
    expect(host.clipboardText).toMatch(/^\/x\//);
    expect(host.callsOf("prepare_external_upload")[0]?.args).toMatchObject({
      mode: "zip",
      items: [{ itemId: "a" }, { itemId: "b" }],
    });
  });

  it("falls back to the web clipboard, and warns when neither takes the path", async () => {
    host.handle("prepare_external_upload", () => ({
      copied_path: "/x/a.txt",
      export_dir: "/x",
      exported_count: 1,
      used_zip: false,
      copied_only_last_path: false,
    }));
    host.clipboardWriteError = "no clipboard";
    const web = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: web },
      configurable: true,
    });
    await mount();
    fireEvent.contextMenu(row("a.txt"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Preparar para upload externo" }));
    await waitFor(() => {
      expect(notes()).toContain(
        "Caminho copiado / No site, clique em “Selecionar arquivo”, cole e pressione Enter.",
      );
    });
    expect(web).toHaveBeenCalledWith("/x/a.txt");
    expect(host.callsOf("prepare_external_upload")[0]?.args.mode).toBe("separate");

    web.mockRejectedValue(new Error("denied"));
    fireEvent.contextMenu(row("a.txt"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Preparar para upload externo" }));
    await waitFor(() => {
      expect(notes()).toContain(
        "Aviso / O arquivo foi exportado, mas não foi possível copiar o caminho automaticamente.",
      );
    });
  });
});

describe("drag-out", () => {
  const handle = (name: string) =>
    within(row(name)).getByRole("button", { name: /^(Arrastar para fora|Preparando)/ });

  it("a quick click does nothing; a held press downloads, then drags; the next press drags at once", async () => {
    let finish: (value: unknown) => void = () => undefined;
    host.handle(
      "prepare_drag_cache_file",
      () =>
        new Promise((resolve) => {
          finish = resolve;
        }) as never,
    );
    host.handle("start_native_drag", () => null);
    await mount();
    vi.useFakeTimers();

    fireEvent.pointerDown(handle("a.txt"), { button: 0 });
    fireEvent.pointerUp(window);
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(host.callsOf("prepare_drag_cache_file")).toHaveLength(0);
    expect(notes()).toEqual([]);

    fireEvent.pointerDown(handle("a.txt"), { button: 0 });
    await act(() => vi.advanceTimersByTimeAsync(250));
    expect(notes()).toContain(
      'Preparando para arrastar... / Segure para concluir. Baixando "a.txt"...',
    );
    expect(handle("a.txt")).toBeDisabled();
    expect(handle("a.txt")).toHaveAccessibleName("Preparando para arrastar...");
    expect(host.callsOf("prepare_drag_cache_file")[0]?.args).toMatchObject({
      driveId: "d1",
      itemId: "a",
      fileName: "a.txt",
      ttlSeconds: 21_600,
    });
    await act(async () => {
      finish({ path: "/cache/1-2/a.txt" });
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(host.callsOf("start_native_drag")[0]?.args).toEqual({ paths: ["/cache/1-2/a.txt"] });
    expect(handle("a.txt")).toHaveAccessibleName("Arrastar para fora (Windows)");

    fireEvent.pointerUp(window);
    fireEvent.pointerDown(handle("a.txt"), { button: 0 });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(host.callsOf("start_native_drag")).toHaveLength(2);
    expect(host.callsOf("prepare_drag_cache_file")).toHaveLength(1);
  });

  it("releasing before the copy is ready starts nothing but keeps the copy", async () => {
    let finish: (value: unknown) => void = () => undefined;
    host.handle(
      "prepare_drag_cache_file",
      () =>
        new Promise((resolve) => {
          finish = resolve;
        }) as never,
    );
    host.handle("start_native_drag", () => null);
    await mount();
    vi.useFakeTimers();
    fireEvent.pointerDown(handle("b.txt"), { button: 0 });
    await act(() => vi.advanceTimersByTimeAsync(250));
    fireEvent.pointerUp(window);
    await act(async () => {
      finish({ path: "/cache/b.txt" });
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(host.callsOf("start_native_drag")).toHaveLength(0);
    expect(handle("b.txt")).toHaveAccessibleName("Arrastar para fora (Windows)");
  });

  it("drags the selection's files from the bar or with Alt, and leaves folders out", async () => {
    let n = 0;
    host.handle("prepare_drag_cache_file", (a) => {
      n += 1;
      const path = `/cache/${String(n)}/${a.fileName}`;
      return { cache_id: String(n), path, file_name: a.fileName, expires_at_ms: 0, size_bytes: 1 };
    });
    host.handle("start_native_drag", () => {
      throw new Error("Arquivo não encontrado: /cache/x");
    });
    await mount();
    select("Pasta");
    fireEvent.pointerDown(barButton("Arrastar para fora"), { button: 0 });
    expect(notes()).toContain(
      "Ação indisponível / Selecione ao menos um arquivo para arrastar para fora.",
    );
    select("a.txt", "b.txt");
    expect(barButton("Arrastar para fora (múltiplos)")).toBeInTheDocument();
    fireEvent.pointerDown(row("b.txt").querySelector(".entry-size") as Element, {
      button: 0,
      altKey: true,
    });
    await waitFor(() => {
      expect(notes()).toContain("Erro / Arquivo não encontrado: /cache/x");
    });
    expect(notes()).toContain("Pastas ignoradas / 1 pasta(s) não podem ser arrastadas para fora.");
    expect(host.callsOf("start_native_drag")[0]?.args.paths).toEqual([
      "/cache/1/a.txt",
      "/cache/2/b.txt",
    ]);
  });
});
