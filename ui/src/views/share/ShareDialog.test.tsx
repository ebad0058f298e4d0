import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { entry, notificationsShown, renderWithServices } from "../../dialogs/items/testSupport";
import { SHARE_DIAG_KEY, type ShareRequest } from "../../lib/sharing";
import { ShareDialog } from "./ShareDialog";

afterEach(() => {
  vi.restoreAllMocks();
});

function open(
  overrides: {
    recentEmails?: string[];
    search?: (q: string) => Promise<{ address: string; name?: string }[]>;
  } = {},
) {
  const onSubmit = vi.fn<(request: ShareRequest) => Promise<void>>(() => Promise.resolve());
  const onSearchEmails = vi.fn(overrides.search ?? (() => Promise.resolve([])));
  const onClose = vi.fn();
  renderWithServices(
    <ShareDialog
      isOpen
      onClose={onClose}
      document={entry("i1", "Plano.docx")}
      onSubmit={onSubmit}
      onSearchEmails={onSearchEmails}
      recentEmails={overrides.recentEmails ?? []}
      externalSharingEnabled
    />,
  );
  const field = screen.getByLabelText("E-mail do destinatário");
  const share = screen.getByRole("button", { name: "Compartilhar" });
  return { onSubmit, onSearchEmails, onClose, field, share };
}

describe("the share dialog", () => {
  it("turns typed addresses into chips, refuses invalid ones and hands over the de-duplicated list", async () => {
    const { onSubmit, field, share } = open();
    expect(share).toBeDisabled();
    fireEvent.change(field, { target: { value: "ana@x.com, bruno@" } });
    expect(screen.getByText("Informe um e-mail válido e pressione Enter.")).toBeInTheDocument();
    fireEvent.keyDown(field, { key: "Enter" });
    expect(field).toHaveValue("ana@x.com, bruno@");
    expect(share).toBeDisabled();
    fireEvent.change(field, { target: { value: "ana@x.com; Bruno@y.com" } });
    fireEvent.keyDown(field, { key: "," });
    const chips = screen.getByRole("list", { name: "Destinatários" });
    expect(
      within(chips)
        .getAllByRole("listitem")
        .map((li) => li.firstChild?.textContent),
    ).toEqual(["ana@x.com", "Bruno@y.com"]);
    expect(field).toHaveValue("");
    expect(field).toHaveAttribute("placeholder", "Digite e pressione Enter...");
    fireEvent.click(screen.getByRole("button", { name: "Remover Bruno@y.com" }));
    fireEvent.change(field, { target: { value: "ANA@x.com carla@z.com" } });
    expect(share).toBeEnabled();
    fireEvent.click(share);
    await waitFor(() => {
      expect(onSubmit).toHaveBeenCalledWith({
        emails: ["ana@x.com", "carla@z.com"],
        shareWithOrganization: false,
        readOnly: true,
        blockDownload: false,
        anyone: false,
      });
    });
  });

  it("suggests recent addresses first, then the directory's, and adds a clicked one", async () => {
    const { field, onSearchEmails } = open({
      recentEmails: ["bruno.lima@contoso.com", "ana@x.com"],
      search: () =>
        Promise.resolve([
          { address: "BRUNO.LIMA@contoso.com", name: "Bruno" },
          { address: "beatriz.costa@contoso.com", name: "Beatriz Costa" },
        ]),
    });
    fireEvent.change(field, { target: { value: "b" } });
    expect(screen.queryByRole("listbox")).toBeNull();
    fireEvent.change(field, { target: { value: "br" } });
    const list = await screen.findByRole("listbox", { name: "Sugestões" });
    await waitFor(() => {
      expect(within(list).getAllByRole("option")).toHaveLength(2);
    });
    expect(onSearchEmails).toHaveBeenCalledWith("br");
    const [recent, directory] = within(list).getAllByRole("option");
    expect(recent).toHaveTextContent("bruno.lima@contoso.comRecente");
    expect(directory).toHaveTextContent("beatriz.costa@contoso.comBeatriz CostaDiretório");
    expect(directory).toHaveAttribute("title", "Beatriz Costa <beatriz.costa@contoso.com>");
    if (directory !== undefined) fireEvent.click(directory);
    expect(screen.getByRole("list", { name: "Destinatários" })).toHaveTextContent(
      "beatriz.costa@contoso.com",
    );
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("Escape first hides the suggestions and keeps the typed text; with none showing it closes", async () => {
    const { field, onClose } = open({ recentEmails: ["bruno.lima@contoso.com"] });
    fireEvent.change(field, { target: { value: "br" } });
    await screen.findByRole("listbox", { name: "Sugestões" });
    fireEvent.keyDown(field, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    expect(field).toHaveValue("br");
    fireEvent.change(field, { target: { value: "bru" } });
    expect(screen.getByRole("listbox", { name: "Sugestões" })).toBeInTheDocument();
    fireEvent.keyDown(field, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(field, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("an anonymous link hands over the chosen day's end; read-only and block download follow each other", async () => {
    const { onSubmit, share } = open();
    fireEvent.click(screen.getByRole("switch", { name: /Evitar download/ }));
    expect(screen.getByRole("switch", { name: /Somente leitura/ })).toBeChecked();
    fireEvent.click(screen.getByRole("switch", { name: /Somente leitura/ }));
    expect(screen.getByRole("switch", { name: /Evitar download/ })).not.toBeChecked();
    expect(screen.getByRole("switch", { name: /Evitar download/ })).toBeDisabled();
    fireEvent.click(screen.getByRole("switch", { name: /Qualquer Pessoa/ }));
    expect(screen.queryByRole("switch", { name: /Evitar download/ })).toBeNull();
    fireEvent.change(screen.getByLabelText("Expira em (opcional)"), {
      target: { value: "2030-01-15" },
    });
    fireEvent.click(share);
    await waitFor(() => {
      expect(onSubmit).toHaveBeenCalledWith({
        emails: [],
        shareWithOrganization: false,
        readOnly: false,
        blockDownload: false,
        anyone: true,
        expirationDateTime: new Date(2030, 0, 15, 23, 59, 59).toISOString(),
      });
    });
  });

  it("the organisation switch makes addresses optional", () => {
    const { share } = open();
    fireEvent.click(screen.getByRole("switch", { name: /Compartilhar com a organização/ }));
    expect(screen.getByLabelText("E-mails (opcional)")).toHaveAttribute(
      "placeholder",
      "Opcional (ex.: nome@empresa.com)",
    );
    expect(share).toBeEnabled();
  });

  it("Ctrl+Alt+Shift+D switches the diagnostics on and off", () => {
    open();
    fireEvent.keyDown(window, {
      key: "Ð",
      code: "KeyD",
      ctrlKey: true,
      altKey: true,
      shiftKey: true,
    });
    expect(window.localStorage.getItem(SHARE_DIAG_KEY)).toBe("1");
    fireEvent.keyDown(window, {
      key: "D",
      code: "KeyD",
      ctrlKey: true,
      altKey: true,
      shiftKey: true,
    });
    expect(window.localStorage.getItem(SHARE_DIAG_KEY)).toBeNull();
    expect(notificationsShown()).toEqual([
      "Diagnóstico de compartilhamento / Ligado nesta máquina. O próximo compartilhamento grava o log. (info)",
      "Diagnóstico de compartilhamento / Desligado. (info)",
    ]);
  });
});
