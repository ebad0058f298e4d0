// New notifications as short-lived cards in the lower right corner. The
// store's list is only read; closing a toast leaves its notification as it is.
import { X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { NotificationEntry } from "../../lib/notifications";
import { useNotifications } from "../../services/notifications";
import { NotificationIcon } from "../../components/NotificationIcon";
import { TOAST_LIFETIME_MS, withToast } from "./toasts";
import "./toasts.css";

function Toast({
  entry,
  onClose,
  onAction,
}: {
  entry: NotificationEntry;
  onClose: (id: string) => void;
  onAction: (entry: NotificationEntry, actionId: string) => void;
}) {
  useEffect(() => {
    const timer = setTimeout(() => {
      onClose(entry.id);
    }, TOAST_LIFETIME_MS);
    return () => {
      clearTimeout(timer);
    };
  }, [entry.id, onClose]);

  const action = entry.action;
  return (
    <li className="toast" data-type={entry.type}>
      <NotificationIcon type={entry.type} unknownAsInfo={false} size={18} />
      <div className="toast-text">
        <p className="toast-title">{entry.title}</p>
        {entry.description !== "" && (
          <p className="toast-description" title={entry.description}>
            {entry.description}
          </p>
        )}
        {action !== undefined && action.id !== "" && action.label !== "" && (
          <button
            type="button"
            className="toast-action"
            onClick={() => {
              onAction(entry, action.id);
            }}
          >
            {action.label}
          </button>
        )}
      </div>
      <button
        type="button"
        className="toast-close"
        aria-label="Fechar"
        onClick={() => {
          onClose(entry.id);
        }}
      >
        <X aria-hidden="true" size={14} />
      </button>
    </li>
  );
}

export function ToastHost() {
  const store = useNotifications();
  const { notifications } = store;
  const [shown, setShown] = useState<readonly NotificationEntry[]>([]);
  const newest = notifications[0];
  // Each entry is looked at once: marking it read replaces the record, and a
  // toast closed within its first second must not come back for that.
  const considered = useRef<string | null>(null);

  useEffect(() => {
    if (newest === undefined || newest.id === considered.current) return;
    considered.current = newest.id;
    const now = Date.now();
    setShown((list) => withToast(list, newest, now));
  }, [newest]);

  const close = useCallback((id: string) => {
    setShown((list) => list.filter((toast) => toast.id !== id));
  }, []);
  const runAction = useCallback(
    (entry: NotificationEntry, actionId: string) => {
      store.invokeAction(actionId);
      close(entry.id);
    },
    [store, close],
  );

  return (
    <div className="toast-stack" role="region" aria-live="polite" aria-label="Avisos">
      <ul>
        {shown.map((entry) => (
          <Toast key={entry.id} entry={entry} onClose={close} onAction={runAction} />
        ))}
      </ul>
    </div>
  );
}
