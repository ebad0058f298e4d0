import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../host/fake";
import { WHATS_NEW_SEEN_KEY, WHATS_NEW_VERSION } from "../lib/releaseNotes";
import { UpdateDialog, type Translate } from "./UpdateDialog";
import { WhatsNewDialog } from "./WhatsNewDialog";

const pt: Translate = (text) => text;
const en: Translate = (_pt, text) => text;

describe("UpdateDialog", () => {
  it("stays closed when the program is up to date, when the check fails and outside the host", async () => {
    const fake = installFakeHost();
    const first = render(<UpdateDialog tr={pt} />);
    await waitFor(() => {
      expect(fake.callsOf("updater.check")).toHaveLength(1);
    });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    first.unmount();

    fake.updateCheckError = "offline";
    render(<UpdateDialog tr={pt} />);
    await act(() => Promise.resolve());
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("offers the update with its notes as text, and shows a chip without version", async () => {
    const fake = installFakeHost();
    fake.update = {
      available: true,
      notes: "img: https://cdn.example/p.png\nNovidades:\n- <b>Busca</b>\n- Menos erros",
    };
    render(<UpdateDialog tr={pt} />);

    expect(await screen.findByRole("dialog")).toHaveTextContent("Atualização disponível");
    expect(screen.getByText("uma nova versão")).toBeInTheDocument();
    expect(screen.getByText("Novidades")).toBeInTheDocument();
    expect(screen.getByText("<b>Busca</b>")).toBeInTheDocument();
    expect(screen.getByRole("img", { name: "Prévia da novidade" })).toHaveAttribute(
      "src",
      "https://cdn.example/p.png",
    );
    fireEvent.error(screen.getByRole("img"));
    expect(screen.queryByRole("img")).not.toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Agora não" }));
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    });
  });

  it("installs and restarts once the updater says DONE", async () => {
    const fake = installFakeHost();
    fake.update = { available: true, version: "2.1.0", notes: "Uma linha" };
    fake.installStatuses = [{ status: "PENDING" }, { status: "DONE" }];
    render(<UpdateDialog tr={en} />);

    expect(await screen.findByText("v2.1.0")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    await waitFor(() => {
      expect(fake.restarts).toBe(1);
    });
    expect(screen.getByRole("button", { name: "Not now" })).toBeDisabled();
    expect(screen.queryByRole("button", { name: "Close" })).not.toBeInTheDocument();
  });

  it("shows a failed install and lets the user try again", async () => {
    const fake = installFakeHost();
    fake.update = { available: true, version: "2.1.0" };
    fake.installStatuses = [{ status: "ERROR", error: "assinatura inválida" }];
    render(<UpdateDialog tr={pt} />);

    fireEvent.click(await screen.findByRole("button", { name: "Atualizar agora" }));
    const box = await screen.findByRole("alert");
    expect(box).toHaveTextContent("A atualização não foi aplicada.");
    expect(box).toHaveTextContent("assinatura inválida");
    expect(screen.getByText("Não foi possível atualizar. assinatura inválida")).toBeInTheDocument();
    expect(fake.restarts).toBe(0);

    fake.installStatuses = [{ status: "DONE" }];
    fireEvent.click(screen.getByRole("button", { name: "Tentar de novo" }));
    await waitFor(() => {
      expect(fake.restarts).toBe(1);
    });
  });
});

it("ends an install that finds nothing to install with a message instead of spinning", async () => {
  const fake = installFakeHost();
  fake.update = { available: true, version: "2.1.0" };
  fake.installStatuses = [{ status: "UPTODATE" }];
  render(<UpdateDialog tr={pt} />);

  fireEvent.click(await screen.findByRole("button", { name: "Atualizar agora" }));
  expect(await screen.findByRole("alert")).toHaveTextContent(
    "Você já está na versão mais recente.",
  );
  expect(screen.getByRole("button", { name: "Tentar de novo" })).toBeEnabled();
  expect(fake.restarts).toBe(0);
});

describe("WhatsNewDialog", () => {
  it("opens once per version inside the host, and again on request", async () => {
    installFakeHost();
    const first = render(<WhatsNewDialog />);
    expect(screen.getByRole("dialog")).toHaveTextContent(
      `Novidades do Brivanta ${WHATS_NEW_VERSION}`,
    );
    expect(window.localStorage.getItem(WHATS_NEW_SEEN_KEY)).toBe(WHATS_NEW_VERSION);
    fireEvent.click(screen.getByRole("button", { name: "Entendi, vamos lá!" }));
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    });
    first.unmount();

    const second = render(<WhatsNewDialog triggerCount={0} />);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    second.rerender(<WhatsNewDialog triggerCount={1} />);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("never opens outside the host, by itself or on request", () => {
    const { rerender } = render(<WhatsNewDialog />);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    rerender(<WhatsNewDialog triggerCount={1} />);
    rerender(<WhatsNewDialog triggerCount={2} openAtStart={false} />);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(window.localStorage.getItem(WHATS_NEW_SEEN_KEY)).toBeNull();
  });

  it("survives a storage that refuses the write", () => {
    installFakeHost();
    const refuse = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    try {
      render(<WhatsNewDialog />);
      expect(screen.getByRole("dialog")).toBeInTheDocument();
      expect(refuse).toHaveBeenCalled();
    } finally {
      refuse.mockRestore();
    }
  });
});
