// Keeps a ref at the value of the last drawing, for code that runs between drawings (host events,
// window listeners, timers, replies). It is set in the commit itself, so that an event heard after
// a drawing and before its passive effects reads what is on screen, not the drawing before. The
// one place such a ref is kept (lint/hooks.js refuses an effect that only copies values into refs).
// The ref is the caller's own useRef, so that the rules of hooks know it for a ref.
import { useLayoutEffect, type RefObject } from "react";

export function useLatest<T>(ref: RefObject<T>, value: T): void {
  // eslint-disable-next-line brivanta/latest-value-ref -- the one place this is done
  useLayoutEffect(() => {
    ref.current = value;
  });
}
