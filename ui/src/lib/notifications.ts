// The in-app notification list: newest first, at most 200 entries, none older
// than five days, kept whole in local storage.
import { asArray, isRecord, text } from "./json";

export const NOTIFICATIONS_KEY = "brivanta.notifications.v1";
export const MAX_NOTIFICATIONS = 200;
export const MAX_NOTIFICATION_AGE_MS = 432_000_000;

export type NotificationType = "info" | "success" | "warning" | "error";

export interface NotificationEntry {
  id: string;
  title: string;
  description: string;
  /** Display time, computed at creation and at load. */
  time: string;
  type: NotificationType;
  read: boolean;
  /** Creation time in milliseconds since 1970. */
  timestamp: number;
  action?: { id: string; label: string };
}

const TYPES: readonly NotificationType[] = ["info", "success", "warning", "error"];

const timeOfDay = new Intl.DateTimeFormat("pt-BR", { hour: "2-digit", minute: "2-digit" });
const dayAndTime = new Intl.DateTimeFormat("pt-BR", {
  day: "2-digit",
  month: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
});

/** "14:05" today, "03/05, 14:05" on another day, "—" when it cannot be formatted. */
export function displayTime(timestamp: number, now: number): string {
  const at = new Date(timestamp);
  const today = new Date(now);
  if (Number.isNaN(at.getTime()) || Number.isNaN(today.getTime())) return "—";
  try {
    const sameDay =
      at.getFullYear() === today.getFullYear() &&
      at.getMonth() === today.getMonth() &&
      at.getDate() === today.getDate();
    return (sameDay ? timeOfDay : dayAndTime).format(at);
  } catch {
    return "—";
  }
}

export function isExpired(entry: NotificationEntry, now: number): boolean {
  return now - entry.timestamp > MAX_NOTIFICATION_AGE_MS;
}

/** The same list when nothing is too old, so callers can tell that nothing changed. */
export function dropExpired(
  list: readonly NotificationEntry[],
  now: number,
): readonly NotificationEntry[] {
  return list.some((entry) => isExpired(entry, now))
    ? list.filter((e) => !isExpired(e, now))
    : list;
}

function readEntry(value: unknown, now: number, newId: () => string): NotificationEntry | null {
  if (
    !isRecord(value) ||
    typeof value.timestamp !== "number" ||
    !Number.isFinite(value.timestamp)
  ) {
    return null;
  }
  const type = TYPES.find((t) => t === value.type) ?? "info";
  const entry: NotificationEntry = {
    id: text(value.id) || newId(),
    title: text(value.title) ?? "",
    description: text(value.description) ?? "",
    time: displayTime(value.timestamp, now),
    type,
    read: value.read === true,
    timestamp: value.timestamp,
  };
  if (isRecord(value.action)) {
    const id = text(value.action.id);
    const label = text(value.action.label);
    if (id !== undefined && label !== undefined) entry.action = { id, label };
  }
  return entry;
}

/** The stored list: anything that is not a JSON list loads as empty. */
export function loadNotifications(
  stored: string | null,
  now: number,
  newId: () => string,
): NotificationEntry[] {
  if (stored === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return asArray(parsed)
    .map((value) => readEntry(value, now, newId))
    .filter((entry): entry is NotificationEntry => entry !== null && !isExpired(entry, now))
    .slice(0, MAX_NOTIFICATIONS);
}

/** Puts the entry first, then drops what is too old and keeps the first 200. */
export function withNotification(
  list: readonly NotificationEntry[],
  entry: NotificationEntry,
  now: number,
): NotificationEntry[] {
  return [entry, ...list].filter((e) => !isExpired(e, now)).slice(0, MAX_NOTIFICATIONS);
}
