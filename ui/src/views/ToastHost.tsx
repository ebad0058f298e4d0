// Where new notifications show briefly. A later change shows them here.
export function ToastHost() {
  return <div className="toast-host" role="region" aria-live="polite" aria-label="Avisos" />;
}
