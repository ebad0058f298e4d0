import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { App } from "./App";
import { installFakeHost } from "./host/fake";

describe("the start screen", () => {
  it("round-trips health_check and shows the reply and the app version", async () => {
    const fake = installFakeHost({ version: "2.0.79" });
    fake.handle("health_check", () => "ok");

    render(<App />);

    expect(screen.getByRole("heading", { name: "Brivanta" })).toBeInTheDocument();
    expect(await screen.findByText("Aplicativo respondeu: ok")).toBeInTheDocument();
    expect(await screen.findByText("Versão 2.0.79")).toBeInTheDocument();
    expect(fake.callsOf("health_check")).toEqual([
      { kind: "command", name: "health_check", args: {} },
    ]);
  });

  it("shows the host's error text when the check fails", async () => {
    installFakeHost();

    render(<App />);

    expect(
      await screen.findByText("Falha ao contatar o aplicativo: command health_check not found"),
    ).toBeInTheDocument();
  });

  it("says it runs outside the desktop app when there is no host", () => {
    render(<App />);

    expect(screen.getByRole("status")).toHaveTextContent("Executando fora do aplicativo desktop");
    expect(screen.queryByText(/Versão/)).not.toBeInTheDocument();
  });
});
