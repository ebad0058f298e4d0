import { describe, expect, it } from "vitest";
import { healthText, type HealthState } from "./health";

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
