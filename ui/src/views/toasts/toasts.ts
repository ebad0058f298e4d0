// Which notifications become toasts.
import type { NotificationEntry } from "../../lib/notifications";

export const MAX_TOASTS = 5;
export const TOAST_LIFETIME_MS = 5_000;
/** Only an entry this fresh is new; older ones were restored or already seen. */
export const NEW_ENTRY_MS = 1_000;

/** The shown toasts once `newest` is considered: first when it is new and not shown yet. */
export function withToast(
  shown: readonly NotificationEntry[],
  newest: NotificationEntry,
  now: number,
): readonly NotificationEntry[] {
  if (now - newest.timestamp >= NEW_ENTRY_MS) return shown;
  if (shown.some((toast) => toast.id === newest.id)) return shown;
  return [newest, ...shown].slice(0, MAX_TOASTS);
}
