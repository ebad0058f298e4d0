import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { entry, notificationsShown, stubGraph, V1 } from "../../dialogs/items/testSupport";
import { graphError, jsonReply } from "../../test/fetchStub";
import { file, host, isolateActionTests, LIBRARY, now, renderActions } from "./testSupport";

isolateActionTests();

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
    host().saveDialogAnswer = "/home/user/Downloads/a.txt";
    host().handle("download_url_to_path", () => ({ path: "/home/user/Downloads/a.txt" }) as never);
    host().handle("reveal_in_file_manager", () => null);
    renderActions();
    await act(() => now().table.documents.download(target));
    expect(host().callsOf("dialog.save")[0]?.args).toEqual({
      defaultPath: "a.txt",
      filters: [{ name: "Todos os arquivos", extensions: ["*"] }],
    });
    expect(host().callsOf("download_url_to_path")[0]?.args).toEqual({
      url: "http://dl/a",
      filePath: "/home/user/Downloads/a.txt",
    });
    expect(notificationsShown()).toEqual([
      'Download iniciado / Baixando "a.txt"... (info)',
      'Download concluído / "a.txt" salvo em:\n/home/user/Downloads (success)Abrir pasta',
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Abrir pasta" }));
    await waitFor(() => {
      expect(host().callsOf("reveal_in_file_manager")[0]?.args).toEqual({
        path: "/home/user/Downloads/a.txt",
      });
    });
  });

  it("ends quietly when the save dialog is cancelled", async () => {
    downloadUrl();
    host().saveDialogAnswer = null;
    renderActions();
    await act(() => now().table.documents.download(target));
    expect(host().callsOf("download_url_to_path")).toEqual([]);
    expect(notificationsShown()).toEqual([]);
  });

  it("warns about a folder and never shows the save dialog", async () => {
    renderActions();
    await act(() =>
      now().table.documents.download({ library: LIBRARY, document: entry("p", "Pasta", "folder") }),
    );
    expect(host().callsOf("dialog.save")).toEqual([]);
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
    host().saveDialogAnswer = "/home/user/Downloads/a.txt";
    host().handle("download_url_to_path", () => {
      throw new Error("Falha");
    });
    renderActions();
    await act(() => now().table.documents.download(target));
    expect(host().opened).toEqual(["http://dl/a"]);
    expect(notificationsShown()).toEqual([
      'Download iniciado / Baixando "a.txt"... (info)',
      'Download iniciado / Abrindo "a.txt"... (info)',
    ]);
  });
});
