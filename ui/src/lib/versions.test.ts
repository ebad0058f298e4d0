import { describe, expect, it } from "vitest";
import { GraphApiError } from "./graph";
import { isOfficeExtension, restoreFailureReason, restoredText } from "./versions";

describe("version history texts", () => {
  it.each([
    [
      new GraphApiError("x", 409, undefined, null),
      "Conflito ao criar a cópia da versão 3.0. Já existe um arquivo com esse nome.",
    ],
    [
      new GraphApiError("x", 403, undefined, null),
      "Sem permissão para restaurar a versão 3.0 como novo arquivo.",
    ],
    [
      new GraphApiError("x", 404, undefined, null),
      "Não foi possível localizar a versão 3.0 (item ou versão não encontrada).",
    ],
    [new GraphApiError("Serviço fora do ar", 503, undefined, null), "Serviço fora do ar"],
    [new Error(""), "Não foi possível restaurar a versão 3.0 como novo arquivo."],
    ["texto", "Não foi possível restaurar a versão 3.0 como novo arquivo."],
  ])("a restore failing with %o", (error, reason) => {
    expect(restoreFailureReason(error, "3.0")).toBe(reason);
  });

  it("tells a copy from an upload", () => {
    expect(restoredText("copy", "2.0", "a (versão 2.0).txt")).toBe(
      'Versão 2.0: cópia criada como "a (versão 2.0).txt" (pode levar alguns segundos para aparecer na pasta)',
    );
    expect(restoredText("upload", "1.0", "b.txt")).toBe('Versão 1.0: criado novo arquivo "b.txt"');
  });

  it("knows the Office extensions", () => {
    expect(["docx", "XLSB", "csv", "ppsm"].every(isOfficeExtension)).toBe(true);
    expect(["pdf", "txt", "png", ""].some(isOfficeExtension)).toBe(false);
  });
});
