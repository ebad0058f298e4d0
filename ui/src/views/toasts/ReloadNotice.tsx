// Says once, as a notification (and so a toast), that the host loaded this
// window's page again after the page's web process ended under it. Rendered
// beside the toasts, so that the toast shows when the notice is added.
import { useEffect } from "react";
import { tr } from "../../lib/text";
import { takePageReloadedAfterFailure } from "../../services/desktop";
import { useNotifications } from "../../services/notifications";
import { useSettings } from "../../services/settings";

export function ReloadNotice() {
  const { addNotification } = useNotifications();
  const { language } = useSettings();
  useEffect(() => {
    if (!takePageReloadedAfterFailure()) return;
    addNotification(
      tr(language, "Janela recarregada", "Window reloaded"),
      tr(
        language,
        "A página desta janela parou de funcionar e foi carregada de novo.",
        "This window's page stopped working and was loaded again.",
      ),
      "warning",
    );
  }, [addNotification, language]);
  return null;
}
