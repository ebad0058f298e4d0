// What the start screen says about its link to the desktop app.

export type HealthState =
  | { readonly kind: "outside" }
  | { readonly kind: "checking" }
  | { readonly kind: "ok"; readonly reply: string }
  | { readonly kind: "failed"; readonly error: string };

export function healthText(state: HealthState): string {
  switch (state.kind) {
    case "outside":
      return "Executando fora do aplicativo desktop";
    case "checking":
      return "Verificando a conexão com o aplicativo…";
    case "ok":
      return `Aplicativo respondeu: ${state.reply}`;
    case "failed":
      return `Falha ao contatar o aplicativo: ${state.error}`;
  }
}
