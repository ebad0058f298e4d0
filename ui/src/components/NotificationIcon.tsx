import { CircleAlert, CircleCheck, Info, TriangleAlert } from "lucide-react";

/**
 * The icon of a notification's type. `unknownAsInfo` decides what a type
 * outside the four known ones gets: the information sign, or nothing.
 */
export function NotificationIcon({
  type,
  unknownAsInfo,
  size = 16,
}: {
  type: string;
  unknownAsInfo: boolean;
  size?: number;
}) {
  const props = { "aria-hidden": true, size, "data-type": type } as const;
  switch (type) {
    case "success":
      return <CircleCheck {...props} className="notification-icon success" />;
    case "warning":
      return <TriangleAlert {...props} className="notification-icon warning" />;
    case "error":
      return <CircleAlert {...props} className="notification-icon error" />;
    case "info":
      return <Info {...props} className="notification-icon info" />;
    default:
      return unknownAsInfo ? <Info {...props} className="notification-icon info" /> : null;
  }
}
