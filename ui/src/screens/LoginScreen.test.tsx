import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { config } from "../config";
import { installFakeHost } from "../host/fake";
import { LoginScreen, type LoginScreenProps } from "./LoginScreen";

const SSO_DOMAIN = config.ssoDomains[0] ?? "";

function show(props: Partial<LoginScreenProps> = {}) {
  const onLogin = vi.fn();
  const onCancel = vi.fn();
  const view = render(
    <LoginScreen
      onLogin={onLogin}
      onCancel={onCancel}
      isAuthenticating={false}
      tentativaEmbutidaFalhou={false}
      error={null}
      {...props}
    />,
  );
  const type = (text: string) => {
    fireEvent.change(screen.getByLabelText("E-mail corporativo"), { target: { value: text } });
  };
  return { onLogin, onCancel, type, ...view };
}

describe("LoginScreen", () => {
  it("asks the host once whether SSO is available", async () => {
    const fake = installFakeHost();
    fake.handle("login_sso_disponivel", () => true);
    const { type } = show();
    type(`ana@${SSO_DOMAIN}`);
    await waitFor(() => {
      expect(screen.getByText(/Use o SSO se sua empresa/)).toBeInTheDocument();
    });
    expect(fake.callsOf("login_sso_disponivel")).toHaveLength(1);
  });

  it.each([
    [`ana@${SSO_DOMAIN}`, true],
    [` ANA@${SSO_DOMAIN.toUpperCase()} `, true],
    [`ana@x@${SSO_DOMAIN}`, false],
    ["ana@outra.com", false],
    ["ana", false],
  ])("for %j offers SSO: %s", (address, offered) => {
    const { type } = show();
    type(address);
    expect(screen.queryByRole("button", { name: "Entrar com SSO" }) !== null).toBe(offered);
    expect(screen.getByRole("button", { name: "Entrar com Microsoft" })).toBeInTheDocument();
  });

  it.each([
    [false, false, "Esta máquina não parece estar vinculada"],
    [false, true, "Esta máquina não parece estar vinculada"],
    [true, true, "Não conseguiu entrar?"],
    [true, false, "Use o SSO se sua empresa"],
  ])("with SSO available %s and a failed attempt %s hints %j", async (available, failed, hint) => {
    installFakeHost().handle("login_sso_disponivel", () => available);
    const { type } = show({ tentativaEmbutidaFalhou: failed });
    type(`ana@${SSO_DOMAIN}`);
    expect(await screen.findByText(new RegExp(hint))).toBeInTheDocument();
  });

  it("treats a failing probe, or no host, as SSO not available", async () => {
    installFakeHost().handle("login_sso_disponivel", () => {
      throw new Error("no");
    });
    const { type } = show();
    type(`ana@${SSO_DOMAIN}`);
    expect(await screen.findByText(/não parece estar vinculada/)).toBeInTheDocument();
  });

  it("signs in with the trimmed address by the chosen method and waits with its text", () => {
    const { type, onLogin, onCancel, rerender } = show();
    type(`  ana@${SSO_DOMAIN} `);
    fireEvent.click(screen.getByRole("button", { name: "Entrar com SSO" }));
    fireEvent.click(screen.getByRole("button", { name: "Entrar com Microsoft" }));
    expect(onLogin.mock.calls).toEqual([
      [true, `ana@${SSO_DOMAIN}`],
      [false, `ana@${SSO_DOMAIN}`],
    ]);

    const props = { onLogin, onCancel, tentativaEmbutidaFalhou: false, error: null };
    rerender(<LoginScreen {...props} isAuthenticating />);
    expect(screen.getByText("Conclua o login na janela da Microsoft.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Cancelar e tentar de novo" }));
    expect(onCancel).toHaveBeenCalledOnce();

    rerender(<LoginScreen {...props} isAuthenticating={false} />);
    expect(screen.getByLabelText("E-mail corporativo")).toBeInTheDocument();
    expect(screen.queryByText("Falha no login")).not.toBeInTheDocument();
  });

  it("shows an error as text in the failure box", () => {
    show({ error: "<b>falhou</b>" });
    expect(screen.getByRole("alert")).toHaveTextContent("Falha no login<b>falhou</b>");
  });
});
