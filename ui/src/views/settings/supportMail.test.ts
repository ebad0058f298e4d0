import { describe, expect, it } from "vitest";
import { supportMail, supportMailLink } from "./supportMail";

describe("supportMail", () => {
  it("writes the Portuguese body without a site line and with single blank lines", () => {
    const { subject, body } = supportMail({ language: "pt", theme: "dark", version: "" });
    expect(subject).toBe("PEDIDO DE SUPORTE — Brivanta Desktop");
    expect(body).toBe(
      [
        "Olá! Preciso de suporte no Brivanta Desktop.",
        "",
        "Resumo do problema:",
        "- (descreva aqui em 1-2 linhas)",
        "",
        "Detalhes:",
        "- O que você estava tentando fazer?",
        "- O que aconteceu (erro/mensagem/comportamento)?",
        "- Passos para reproduzir:",
        "  1)",
        "  2)",
        "  3)",
        "",
        "Ambiente:",
        "- Versão do app: (não identificada)",
        "- Idioma: pt",
        "- Tema: dark",
        "",
        "Obrigado!",
      ].join("\n"),
    );
  });

  it("writes the English environment with the site and user agent", () => {
    const { subject, body } = supportMail({
      language: "en",
      theme: "light",
      version: "2.0.79",
      siteUrl: "https://contoso.sharepoint.com/sites/fin",
      userAgent: "Agent/1.0",
    });
    expect(subject).toBe("SUPPORT REQUEST — Brivanta Desktop");
    expect(body.split("\n").slice(0, 3)).toEqual([
      "Hello! I need support with Brivanta Desktop.",
      "",
      "Issue summary:",
    ]);
    expect(body).toMatch(
      /\nEnvironment:\n- App version: 2\.0\.79\n- Language: en\n- Theme: light\n- Site: https:\/\/contoso\.sharepoint\.com\/sites\/fin\n- User-Agent: Agent\/1\.0\n\nThanks!$/,
    );
    expect(supportMail({ language: "en", theme: "dark", version: "" }).body).toContain(
      "- App version: (unknown)",
    );
  });

  it("percent-encodes the four parts of the address", () => {
    expect(supportMailLink({ subject: "A & B", body: "x\ny?" }, "a+b@x.com", "c@x.com")).toBe(
      "mailto:a%2Bb%40x.com?cc=c%40x.com&subject=A%20%26%20B&body=x%0Ay%3F",
    );
  });
});
