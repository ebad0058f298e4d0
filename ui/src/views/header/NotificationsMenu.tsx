// The notifications bell and its panel: the store's list, read marks and clearing.
import { Bell } from "lucide-react";
import { useEffect, useRef } from "react";
import { useNotifications } from "../../services/notifications";
import { NotificationIcon } from "../../components/NotificationIcon";

export interface NotificationsMenuProps {
  open: boolean;
  onPointerEnter: () => void;
  onPointerLeave: () => void;
  onButtonClick: () => void;
  /** A press outside the area while the panel is open. */
  onPressOutside: () => void;
}

export function NotificationsMenu({
  open,
  onPointerEnter,
  onPointerLeave,
  onButtonClick,
  onPressOutside,
}: NotificationsMenuProps) {
  const store = useNotifications();
  const { notifications, unreadCount } = store;
  const area = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (event.target instanceof Node && area.current?.contains(event.target)) return;
      onPressOutside();
    };
    document.addEventListener("mousedown", onPress, true);
    return () => {
      document.removeEventListener("mousedown", onPress, true);
    };
  }, [open, onPressOutside]);

  return (
    <div
      ref={area}
      className="header-menu-area"
      onMouseEnter={onPointerEnter}
      onMouseLeave={onPointerLeave}
    >
      <button
        type="button"
        className="header-icon-button"
        aria-label="Notificações"
        aria-expanded={open}
        onClick={onButtonClick}
      >
        <Bell aria-hidden="true" size={18} />
        {unreadCount > 0 && (
          <span className="header-dot" data-testid="unread-dot" aria-hidden="true" />
        )}
      </button>
      {open && (
        <div
          className="header-dropdown notifications-panel"
          role="region"
          aria-label="Notificações"
        >
          <div className="notifications-heading">
            <h3>Notificações</h3>
            {unreadCount > 0 && (
              <button
                type="button"
                className="header-link-button"
                onClick={() => {
                  store.markAllAsRead();
                }}
              >
                Marcar todas como lidas
              </button>
            )}
          </div>
          {notifications.length === 0 ? (
            <p className="header-empty">Nenhuma notificação nova</p>
          ) : (
            <ul className="notifications-list">
              {notifications.map((entry) => (
                <li key={entry.id}>
                  <button
                    type="button"
                    className="notification-entry"
                    data-read={entry.read}
                    onClick={() => {
                      store.markAsRead(entry.id);
                    }}
                  >
                    <NotificationIcon type={entry.type} unknownAsInfo />
                    <span className="notification-text">
                      <span className="notification-title">
                        {entry.title}
                        {!entry.read && (
                          <span
                            className="header-dot inline"
                            data-testid="entry-unread"
                            aria-hidden="true"
                          />
                        )}
                      </span>
                      <span className="notification-description">{entry.description}</span>
                      <span className="notification-time">{entry.time}</span>
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
          <button
            type="button"
            className="header-dropdown-footer"
            onClick={() => {
              store.clearAll();
            }}
          >
            Limpar Notificações
          </button>
        </div>
      )}
    </div>
  );
}
