import { useCallback, useEffect, useMemo, useRef } from "react";

export interface Timer {
  /** Starts the timer anew, dropping any pending run. */
  start(ms: number, run: () => void): void;
  cancel(): void;
}

/** One pending timeout at a time, cancelled when the component goes away. */
export function useTimer(): Timer {
  const handle = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancel = useCallback(() => {
    if (handle.current !== null) {
      clearTimeout(handle.current);
      handle.current = null;
    }
  }, []);
  const start = useCallback(
    (ms: number, run: () => void) => {
      cancel();
      handle.current = setTimeout(() => {
        handle.current = null;
        run();
      }, ms);
    },
    [cancel],
  );
  useEffect(() => cancel, [cancel]);
  return useMemo(() => ({ start, cancel }), [start, cancel]);
}
