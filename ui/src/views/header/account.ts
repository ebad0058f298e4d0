// What the account button and menu show of the signed-in user.

/** Shown in the menu for an account that carries no user name. */
export const PLACEHOLDER_ADDRESS = "usuario@example.com";

export function avatarLetter(name: string | undefined): string {
  const first = name?.trim().charAt(0) ?? "";
  return first === "" ? "U" : first.toUpperCase();
}

// Made once: building a formatter costs more than a whole render of the header, which draws
// again on every keystroke in the search box.
const timeOfDay = new Intl.DateTimeFormat("pt-BR", { hour: "2-digit", minute: "2-digit" });

/** The time of day ("14:07") of a sync time text; null when it is not a time. */
export function syncTimeOfDay(time: string | null): string | null {
  if (time === null) return null;
  const at = new Date(time);
  if (Number.isNaN(at.getTime())) return null;
  return timeOfDay.format(at).slice(0, 5);
}
