import { fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { graphError } from "../../test/fetchStub";
import { DeleteDialog } from "./DeleteDialog";
import { entry, notificationsShown, renderWithServices, stubGraph } from "./testSupport";

afterEach(() => {
  vi.restoreAllMocks();
});

const noContent = () => new Response(null, { status: 204 });

describe("DeleteDialog", () => {
  it("asks about one item and sends it to the recycle bin", async () => {
    const graph = stubGraph([{ method: "DELETE", url: /\/items\/p$/, reply: noContent }]);
    const onClose = vi.fn();
    const onSuccess = vi.fn();
    renderWithServices(
      <DeleteDialog
        isOpen
        onClose={onClose}
        document={entry("p", "Plano.docx")}
        onSuccess={onSuccess}
      />,
    );
    expect(screen.getByRole("dialog", { name: "Excluir Item" })).toHaveTextContent(
      'Tem certeza que deseja excluir "Plano.docx"? Esta ação moverá o item para a lixeira do SharePoint.',
    );
    fireEvent.click(screen.getByRole("button", { name: "Excluir" }));

    await waitFor(() => {
      expect(onSuccess).toHaveBeenCalledWith(["p"]);
    });
    expect(graph.calls()).toEqual(["DELETE /drives/d1/items/p"]);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(notificationsShown()).toEqual(["Sucesso / Item movido para a lixeira. (success)"]);
  });

  it("deletes the list instead of the single item, skipping entries without a drive", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const graph = stubGraph([
      { method: "DELETE", url: /\/items\/a$/, reply: noContent },
      {
        method: "DELETE",
        url: /\/items\/[b-e]$/,
        reply: () => graphError(403, "accessDenied", "Access denied"),
      },
    ]);
    const onSuccess = vi.fn();
    const documents = [
      ...["a", "b", "c", "d", "e"].map((id) => entry(id, `${id}.txt`)),
      { ...entry("z", "z.txt"), driveId: "" },
    ];
    renderWithServices(
      <DeleteDialog
        isOpen
        onClose={vi.fn()}
        document={entry("p", "Plano.docx")}
        documents={documents}
        onSuccess={onSuccess}
      />,
    );
    expect(screen.getByRole("dialog")).toHaveTextContent(
      "Tem certeza que deseja excluir 6 itens? Esta ação moverá os itens para a lixeira do SharePoint.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Excluir" }));

    await waitFor(() => {
      expect(onSuccess).toHaveBeenCalledWith(["a"]);
    });
    expect(graph.calls()).toEqual(
      ["a", "b", "c", "d", "e"].map((id) => `DELETE /drives/d1/items/${id}`),
    );
    expect(notificationsShown()).toEqual([
      "Sucesso / 1 item(ns) movido(s) para a lixeira. (falhou para 4) (warning)",
      "Erro ao excluir / Não foi possível excluir: b.txt, c.txt, d.txt... (error)",
    ]);
  });

  it("holds both buttons and Escape while deleting", async () => {
    let answer: (r: Response) => void = () => undefined;
    stubGraph([
      {
        method: "DELETE",
        url: /\/items\/p$/,
        reply: () => new Promise<Response>((r) => (answer = r)),
      },
    ]);
    const onClose = vi.fn();
    renderWithServices(
      <DeleteDialog isOpen onClose={onClose} document={entry("p", "Plano.docx")} />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Excluir" }));
    await waitFor(() => {
      expect(screen.getByRole("button", { name: "Excluir" })).toBeDisabled();
    });
    expect(screen.getByRole("button", { name: "Cancelar" })).toBeDisabled();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();

    answer(noContent());
    await waitFor(() => {
      expect(onClose).toHaveBeenCalledTimes(1);
    });
  });

  it("does nothing when no item has a drive; Cancelar and Escape close", () => {
    const graph = stubGraph([]);
    const onClose = vi.fn();
    renderWithServices(
      <DeleteDialog isOpen onClose={onClose} document={{ ...entry("p", "P.docx"), driveId: "" }} />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Excluir" }));
    expect(graph.requests).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Cancelar" }));
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
