// The support mail of the settings panel: subject, body and the mailto: address.
import type { Language, Theme } from "../../lib/settings";
import { SUPPORT_ADDRESS, SUPPORT_COPY_ADDRESS } from "./buildValues";

export interface SupportMailContext {
  language: Language;
  theme: Theme;
  /** The program version; empty when unknown. */
  version: string;
  /** The active site's address, when there is one. */
  siteUrl?: string | undefined;
  /** The browser's user-agent text, when there is one. */
  userAgent?: string | undefined;
}

export interface SupportMail {
  subject: string;
  body: string;
}

export function supportMail(context: SupportMailContext): SupportMail {
  const { language, theme, version, siteUrl, userAgent } = context;
  const pt = language === "pt";
  const optional = [
    ...(siteUrl ? [`- Site: ${siteUrl}`] : []),
    ...(userAgent ? [`- User-Agent: ${userAgent}`] : []),
  ];
  const lines = pt
    ? [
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
        `- Versão do app: ${version || "(não identificada)"}`,
        `- Idioma: ${language}`,
        `- Tema: ${theme}`,
        ...optional,
        "",
        "Obrigado!",
      ]
    : [
        "Hello! I need support with Brivanta Desktop.",
        "",
        "Issue summary:",
        "- (describe here in 1-2 lines)",
        "",
        "Details:",
        "- What were you trying to do?",
        "- What happened (error/message/behavior)?",
        "- Steps to reproduce:",
        "  1)",
        "  2)",
        "  3)",
        "",
        "Environment:",
        `- App version: ${version || "(unknown)"}`,
        `- Language: ${language}`,
        `- Theme: ${theme}`,
        ...optional,
        "",
        "Thanks!",
      ];
  return {
    subject: pt ? "PEDIDO DE SUPORTE — Brivanta Desktop" : "SUPPORT REQUEST — Brivanta Desktop",
    body: lines.join("\n"),
  };
}

export function supportMailLink(
  mail: SupportMail,
  to: string = SUPPORT_ADDRESS,
  cc: string = SUPPORT_COPY_ADDRESS,
): string {
  const enc = encodeURIComponent;
  return `mailto:${enc(to)}?cc=${enc(cc)}&subject=${enc(mail.subject)}&body=${enc(mail.body)}`;
}
