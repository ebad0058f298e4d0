import { fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { bodyText, graphError } from "../../test/fetchStub";
import { RenameDialog } from "./RenameDialog";
import { DRIVE, entry, notificationsShown, renderWithServices, stubGraph } from "./testSupport";

const PATCH = { method: "PATCH", url: /\/drives\/d1\/items\/p$/ };

afterEach(() => {
  vi.restoreAllMocks();
});

function open(document = entry("p", "Plano.docx")) {
  const onClose = vi.fn();
  const onSuccess = vi.fn();
  const view = renderWithServices(
    <RenameDialog isOpen onClose={onClose} document={document} onSuccess={onSuccess} />,
  );
  return { ...view, onClose, onSuccess, field: screen.getByPlaceholderText("Nome do arquivo") };
}

describe("RenameDialog", () => {
  it("opens with the current name in the focused field and saves the trimmed name on Enter", async () => {
    const graph = stubGraph([{ ...PATCH, reply: () => new Response(null, { status: 204 }) }]);
    const { field, onClose, onSuccess } = open();
    expect(screen.getByRole("dialog", { name: "Renomear Item" })).toHaveTextContent(
      'Digite o novo nome para "Plano.docx".',
    );
    expect(field).toHaveValue("Plano.docx");
    expect(field).toHaveFocus();

    fireEvent.change(field, { target: { value: "  Plano final.docx " } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => {
      expect(onSuccess).toHaveBeenCalledWith("Plano final.docx");
    });
    expect(graph.calls()).toEqual([`PATCH /drives/${DRIVE}/items/p`]);
    expect(JSON.parse(bodyText(graph.requests[0]))).toEqual({ name: "Plano final.docx" });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(notificationsShown()).toEqual(["Sucesso / Item renomeado com sucesso. (success)"]);
  });

  it.each([
    ["the same name plus blanks", "  Plano.docx  "],
    ["blanks only", "   "],
  ])("closes without a request for %s", (_case, value) => {
    const graph = stubGraph([]);
    const { field, onClose } = open();
    fireEvent.change(field, { target: { value } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(graph.requests).toEqual([]);
  });

  it("keeps Salvar disabled while the field is blank", () => {
    stubGraph([]);
    const { field } = open();
    const save = screen.getByRole("button", { name: "Salvar" });
    expect(save).toBeEnabled();
    fireEvent.change(field, { target: { value: "  " } });
    expect(save).toBeDisabled();
  });

  it("stays open with its error when the rename fails, and is busy meanwhile", async () => {
    let answer: (r: Response) => void = () => undefined;
    stubGraph([{ ...PATCH, reply: () => new Promise<Response>((r) => (answer = r)) }]);
    const { field, onClose, onSuccess } = open();
    fireEvent.change(field, { target: { value: "Outro.docx" } });
    fireEvent.click(screen.getByRole("button", { name: "Salvar" }));

    await waitFor(() => {
      expect(screen.getByRole("button", { name: "Cancelar" })).toBeDisabled();
    });
    expect(screen.getByRole("button", { name: "Salvar" })).toBeDisabled();
    fireEvent.keyDown(field, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();

    answer(graphError(403, "accessDenied", "Access denied"));
    await waitFor(() => {
      expect(notificationsShown()).toEqual([
        "Erro ao renomear / Não foi possível renomear o item. (error)",
      ]);
    });
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Salvar" })).toBeEnabled();
    expect(onClose).not.toHaveBeenCalled();
    expect(onSuccess).not.toHaveBeenCalled();
  });

  it("does nothing for an item without a drive, and Escape or Cancelar close", () => {
    const graph = stubGraph([]);
    const { field, onClose } = open({ ...entry("p", "Plano.docx"), driveId: "" });
    fireEvent.change(field, { target: { value: "Novo.docx" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(graph.requests).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.keyDown(field, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Cancelar" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("takes the item's name again at each opening", () => {
    stubGraph([]);
    const onClose = vi.fn();
    const { rerender } = renderWithServices(
      <RenameDialog isOpen onClose={onClose} document={entry("p", "Plano.docx")} />,
    );
    fireEvent.change(screen.getByPlaceholderText("Nome do arquivo"), { target: { value: "x" } });
    rerender(<RenameDialog isOpen={false} onClose={onClose} document={entry("q", "Ata.txt")} />);
    rerender(<RenameDialog isOpen onClose={onClose} document={entry("q", "Ata.txt")} />);
    expect(screen.getByPlaceholderText("Nome do arquivo")).toHaveValue("Ata.txt");
  });
});
