import { act } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { notificationsShown, stubGraph } from "../../dialogs/items/testSupport";
import { jsonReply } from "../../test/fetchStub";
import { file, host, isolateActionTests, LIBRARY, now, renderActions, WEB } from "./testSupport";

isolateActionTests();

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
      host().handle("open_path_in_default_app", () => null);
      renderActions();
      await act(() =>
        now().table.documents.openInApp({
          library: LIBRARY,
          document: file("f1", name, "https://host/old"),
        }),
      );
      expect(
        host()
          .callsOf("open_path_in_default_app")
          .map((c) => c.args),
      ).toEqual([{ path: link }]);
      expect(host().callsOf("prepare_drag_cache_file")).toEqual([]);
    },
  );

  it.each(["Modelo.dotx", "Apresentação.ppsx", "notas.txt"])(
    "%s goes through a local copy kept six hours",
    async (name) => {
      host().handle("prepare_drag_cache_file", () => ({ path: `/tmp/cache/${name}` }) as never);
      host().handle("open_path_in_default_app", () => null);
      renderActions();
      await act(() =>
        now().table.documents.openInApp({
          library: LIBRARY,
          document: file("f1", name, `${WEB}/${name}`),
        }),
      );
      expect(host().callsOf("prepare_drag_cache_file")[0]?.args).toEqual({
        token: expect.stringMatching(/^token-/) as unknown,
        driveId: "d1",
        itemId: "f1",
        fileName: name,
        ttlSeconds: 21_600,
      });
      expect(
        host()
          .callsOf("open_path_in_default_app")
          .map((c) => c.args),
      ).toEqual([{ path: `/tmp/cache/${name}` }]);
    },
  );

  it("reports a local copy without a path and a refused open", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    host().handle("prepare_drag_cache_file", () => ({}) as never);
    renderActions();
    await act(() =>
      now().table.documents.openInApp({ library: LIBRARY, document: file("f1", "a.txt") }),
    );
    host().handle("prepare_drag_cache_file", () => ({ path: "/tmp/b.txt" }) as never);
    host().handle("open_path_in_default_app", () => {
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
    expect(host().opened).toEqual([`${WEB}/a.docx`]);
    expect(host().callsOf("open_path_in_default_app")).toEqual([]);
  });
});
