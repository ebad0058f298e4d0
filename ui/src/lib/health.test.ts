import { describe, expect, it } from "vitest";
import { healthText, type HealthState } from "./health";
import { errorText } from "./text";

describe("healthText", () => {
  it.each<[HealthState, string]>([
    [{ kind: "outside" }, "Executando fora do aplicativo desktop"],
    [{ kind: "checking" }, "Verificando a conexão com o aplicativo…"],
    [{ kind: "ok", reply: "ok" }, "Aplicativo respondeu: ok"],
    [
      { kind: "failed", error: "command health_check not found" },
      "Falha ao contatar o aplicativo: command health_check not found",
    ],
  ])("%o → %s", (state, text) => {
    expect(healthText(state)).toBe(text);
  });
});

describe("errorText", () => {
  it.each<[unknown, string]>([
    [new Error("boom"), "boom"],
    ["plain text", "plain text"],
    [42, "42"],
    [null, "null"],
  ])("%o → %s", (error, text) => {
    expect(errorText(error)).toBe(text);
  });
});
