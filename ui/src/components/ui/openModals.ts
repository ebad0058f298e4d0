// How many dialogs on the shared modal are open in this page: one state for the page, read at the
// moment something must know (a desktop drop arrives) and drawn from by components.
import { useSyncExternalStore } from "react";

let open = 0;
const listeners = new Set<() => void>();

function changed(): void {
  for (const listener of [...listeners]) listener();
}

/** Counts one dialog as open; the answer uncounts it (once). */
export function countOpenModal(): () => void {
  open += 1;
  changed();
  let counted = true;
  return () => {
    if (!counted) return;
    counted = false;
    open -= 1;
    changed();
  };
}

/** Some dialog on the shared modal is open now. */
export function anyModalOpen(): boolean {
  return open > 0;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Whether some dialog on the shared modal is open, drawing again when that changes. */
export function useAnyModalOpen(): boolean {
  return useSyncExternalStore(subscribe, anyModalOpen);
}
