// NotificationProvider and useNotifications: the in-app notifications of this
// window, kept in local storage; action handlers live in memory only.
import { createContext, use, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import { newId } from "../lib/ids";
import {
  displayTime,
  dropExpired,
  loadNotifications,
  NOTIFICATIONS_KEY,
  withNotification,
  type NotificationEntry,
  type NotificationType,
} from "../lib/notifications";
import { readKey, writeKey } from "../lib/storage";

export interface NotificationAction {
  label: string;
  onClick: () => void;
}

export interface NotificationsValue {
  readonly notifications: readonly NotificationEntry[];
  readonly unreadCount: number;
  addNotification: (
    title: string,
    description: string,
    type?: NotificationType,
    action?: NotificationAction,
  ) => void;
  /** Runs the action's handler; false when there is none (after a reload) or it throws. */
  invokeAction(actionId: string): boolean;
  markAsRead(id: string): void;
  markAllAsRead(): void;
  clearAll(): void;
}

const NotificationsContext = createContext<NotificationsValue | null>(null);

export function NotificationProvider({ children }: { children: ReactNode }) {
  const [notifications, setNotifications] = useState<readonly NotificationEntry[]>(() =>
    loadNotifications(readKey(window.localStorage, NOTIFICATIONS_KEY), Date.now(), newId),
  );
  const handlers = useRef(new Map<string, () => void>());

  // Every change also drops what has grown too old, so the list saved is the list shown.
  const change = useCallback(
    (next: (list: readonly NotificationEntry[]) => readonly NotificationEntry[]) => {
      setNotifications((list) => dropExpired(next(list), Date.now()));
    },
    [],
  );

  useEffect(() => {
    writeKey(window.localStorage, NOTIFICATIONS_KEY, JSON.stringify(notifications));
  }, [notifications]);

  const addNotification = useCallback(
    (
      title: string,
      description: string,
      type: NotificationType = "info",
      action?: NotificationAction,
    ) => {
      const now = Date.now();
      const entry: NotificationEntry = {
        id: newId(),
        title,
        description,
        time: displayTime(now, now),
        type,
        read: false,
        timestamp: now,
      };
      if (action !== undefined) {
        const actionId = newId();
        entry.action = { id: actionId, label: action.label };
        handlers.current.set(actionId, action.onClick);
      }
      change((list) => withNotification(list, entry, now));
    },
    [change],
  );

  const invokeAction = useCallback((actionId: string) => {
    const handler = handlers.current.get(actionId);
    if (handler === undefined) return false;
    try {
      handler();
      return true;
    } catch {
      return false;
    }
  }, []);

  const markAsRead = useCallback(
    (id: string) => {
      change((list) => list.map((e) => (e.id === id && !e.read ? { ...e, read: true } : e)));
    },
    [change],
  );

  const markAllAsRead = useCallback(() => {
    change((list) => list.map((e) => (e.read ? e : { ...e, read: true })));
  }, [change]);

  const clearAll = useCallback(() => {
    change(() => []);
  }, [change]);

  const value = useMemo<NotificationsValue>(
    () => ({
      notifications,
      unreadCount: notifications.filter((e) => !e.read).length,
      addNotification,
      invokeAction,
      markAsRead,
      markAllAsRead,
      clearAll,
    }),
    [notifications, addNotification, invokeAction, markAsRead, markAllAsRead, clearAll],
  );
  return <NotificationsContext value={value}>{children}</NotificationsContext>;
}

export function useNotifications(): NotificationsValue {
  const value = use(NotificationsContext);
  if (value === null) {
    throw new Error("useNotifications must be used within a NotificationProvider");
  }
  return value;
}
