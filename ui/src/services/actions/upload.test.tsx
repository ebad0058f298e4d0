import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { notificationsShown, stubGraph } from "../../dialogs/items/testSupport";
import type { UploadedItem } from "../../lib/graph";
import { graphError, jsonReply } from "../../test/fetchStub";
import { isolateActionTests, LIBRARY, now, renderActions } from "./testSupport";

isolateActionTests();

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
