import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ConflictDialog } from "./ConflictDialog";
import { UploadErrorDialog } from "./UploadErrorDialog";

describe("ConflictDialog", () => {
  it("names the file and the destination and offers the three choices in order", () => {
    const onChoose = vi.fn();
    render(
      <ConflictDialog
        isOpen
        fileName="Plano.docx"
        destinationName="Contratos"
        message="Escolha como resolver o conflito ao mover."
        onChoose={onChoose}
      />,
    );
    const dialog = screen.getByRole("dialog", { name: "Arquivo já existe" });
    expect(dialog).toHaveAttribute("id", "brivanta-upload-conflict-dialog");
    expect(dialog).toHaveTextContent("O arquivo Plano.docx já existe em Contratos.");
    expect(within(dialog).getByText("Plano.docx").tagName).toBe("STRONG");
    expect(within(dialog).getByText("Contratos").tagName).toBe("STRONG");
    expect(dialog).toHaveTextContent("Escolha como resolver o conflito ao mover.");
    const labels = within(dialog)
      .getAllByRole("button")
      .map((b) => b.textContent)
      .filter((t) => t !== "Close");
    expect(labels).toEqual(["Cancelar", "Manter ambos", "Salvar por cima"]);
  });

  it.each([
    ["Cancelar", "cancel"],
    ["Manter ambos", "keep_both"],
    ["Salvar por cima", "overwrite"],
  ])("%s answers %s", (label, choice) => {
    const onChoose = vi.fn();
    render(<ConflictDialog isOpen fileName="a.txt" onChoose={onChoose} />);
    fireEvent.click(screen.getByRole("button", { name: label }));
    expect(onChoose.mock.calls).toEqual([[choice]]);
  });

  it("speaks of the destination folder without a name, takes the caller's id, and Escape cancels", () => {
    const onChoose = vi.fn();
    render(
      <ConflictDialog
        isOpen
        fileName="a.txt"
        dialogId="brivanta-native-upload-conflict-dialog"
        onChoose={onChoose}
      />,
    );
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveAttribute("id", "brivanta-native-upload-conflict-dialog");
    expect(dialog).toHaveTextContent("O arquivo a.txt já existe na pasta de destino.");
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(onChoose.mock.calls).toEqual([["cancel"]]);
  });

  it("shows nothing while closed", () => {
    render(<ConflictDialog isOpen={false} fileName="a.txt" onChoose={vi.fn()} />);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });
});

describe("UploadErrorDialog", () => {
  it("shows the default title and the message; OK and Escape both close", async () => {
    const onClose = vi.fn();
    const { rerender } = render(
      <UploadErrorDialog isOpen message="Falha no upload de a.txt: Forbidden" onClose={onClose} />,
    );
    const dialog = screen.getByRole("dialog", { name: "Erro no upload" });
    expect(dialog).toHaveTextContent("Falha no upload de a.txt: Forbidden");
    fireEvent.click(screen.getByRole("button", { name: "OK" }));
    expect(onClose).toHaveBeenCalledTimes(1);

    rerender(<UploadErrorDialog isOpen title="Erro" message="x" onClose={onClose} />);
    fireEvent.keyDown(screen.getByRole("dialog", { name: "Erro" }), { key: "Escape" });
    await waitFor(() => {
      expect(onClose).toHaveBeenCalledTimes(2);
    });
  });
});
