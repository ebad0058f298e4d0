import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import type { Language } from "../lib/settings";
import { ConnectSiteScreen } from "./ConnectSiteScreen";

function Harness({
  onConnect,
  language,
}: {
  onConnect: (t: string) => Promise<void>;
  language: Language;
}) {
  const [text, setText] = useState("");
  return (
    <ConnectSiteScreen
      language={language}
      siteInput={text}
      onSiteInputChange={setText}
      onConnect={onConnect}
      onOpenSettings={() => undefined}
    />
  );
}

describe("ConnectSiteScreen", () => {
  it.each([
    ["pt", undefined, "Site conectado com sucesso."],
    ["pt", new Error("Falhou aqui"), "Falhou aqui"],
    ["pt", new Error(""), "Não foi possível conectar ao site informado."],
    ["en", new Error(""), "Could not connect to the provided site."],
    ["en", undefined, "Site connected successfully."],
  ] as const)("in %s, an outcome %s shows %j", async (language, failure, text) => {
    const onConnect = vi.fn(() =>
      failure === undefined ? Promise.resolve() : Promise.reject(failure),
    );
    render(<Harness onConnect={onConnect} language={language} />);
    const field = screen.getByRole("textbox");
    fireEvent.change(field, { target: { value: "  s1 " } });
    fireEvent.keyDown(field, { key: "Enter" });

    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(onConnect).toHaveBeenCalledWith("s1");
    expect(field).toHaveValue(failure === undefined ? "" : "  s1 ");
    expect(screen.getAllByRole("button")[0]).toBeEnabled();
  });

  it("refuses an empty field in the interface language without connecting", () => {
    const onConnect = vi.fn(() => Promise.resolve());
    render(<Harness onConnect={onConnect} language="en" />);
    fireEvent.click(screen.getByRole("button", { name: "Connect site" }));
    expect(screen.getByRole("alert")).toHaveTextContent("Enter the SharePoint site URL or ID.");
    expect(onConnect).not.toHaveBeenCalled();
  });

  it.each<[string, (field: HTMLElement) => Promise<void>]>([
    [
      "Enter pressed again at once",
      (field) => {
        fireEvent.keyDown(field, { key: "Enter" });
        fireEvent.keyDown(field, { key: "Enter" });
        return Promise.resolve();
      },
    ],
    [
      "Enter pressed again while the button reads Conectando...",
      async (field) => {
        fireEvent.keyDown(field, { key: "Enter" });
        await screen.findByRole("button", { name: "Conectando..." });
        fireEvent.keyDown(field, { key: "Enter" });
      },
    ],
    [
      "Enter pressed after the button was clicked",
      async (field) => {
        fireEvent.click(screen.getByRole("button", { name: "Conectar site" }));
        await screen.findByRole("button", { name: "Conectando..." });
        fireEvent.keyDown(field, { key: "Enter" });
      },
    ],
  ])("connects once for %s while connecting", async (_case, press) => {
    let finish: () => void = () => undefined;
    const onConnect = vi.fn(
      () =>
        new Promise<void>((resolve) => {
          finish = resolve;
        }),
    );
    render(<Harness onConnect={onConnect} language="pt" />);
    const field = screen.getByRole("textbox");
    fireEvent.change(field, { target: { value: "s1" } });
    await press(field);
    expect(screen.getByRole("button", { name: "Conectando..." })).toBeDisabled();
    finish();
    expect(await screen.findByText("Site conectado com sucesso.")).toBeInTheDocument();
    expect(onConnect).toHaveBeenCalledTimes(1);
  });
});
