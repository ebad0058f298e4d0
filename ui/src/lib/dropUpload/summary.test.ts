import { describe, expect, it } from "vitest";
import { cleanErrorText, dropSummary, problemsText } from "./summary";

describe("texts of a batch", () => {
  it.each([
    [
      { sent: 3, cancelled: 0, errors: 0 },
      "Upload concluído",
      "3 arquivo(s) enviado(s).",
      "success",
    ],
    [
      { sent: 1, cancelled: 1, errors: 2 },
      "Upload concluído com pendências",
      "1 arquivo(s) enviado(s) (1 cancelado(s), 2 erro(s)).",
      "warning",
    ],
    [
      { sent: 0, cancelled: 0, errors: 1 },
      "Upload concluído com pendências",
      "0 arquivo(s) enviado(s) (1 erro(s)).",
      "warning",
    ],
  ])("summary of %j", (counts, title, text, kind) => {
    expect(dropSummary(counts)).toEqual({ title, text, kind });
  });

  it("lists three problems squeezed and cut, and counts the rest", () => {
    const long = `${"x".repeat(178)}yyy`;
    expect(
      problemsText([
        { fileName: "a", message: "  muito \n  espaço " },
        { fileName: "b", message: long },
        { fileName: "c", message: "x".repeat(180) },
        { fileName: "d", message: "d" },
        { fileName: "e", message: "e" },
      ]),
    ).toBe(`a: muito espaço | b: ${"x".repeat(177)}... | c: ${"x".repeat(180)} (+2)`);
  });

  it("reads the message out of a host text that carries Graph's JSON", () => {
    expect(
      cleanErrorText('Upload failed [403]: {"error":{"code":"accessDenied","message":"Negado"}}'),
    ).toBe("Negado");
    expect(cleanErrorText('x {"message":"Outro"}')).toBe("Outro");
    expect(cleanErrorText("x {não é json")).toBe("x {não é json");
    expect(cleanErrorText("simples")).toBe("simples");
  });
});
