// A window listener that lives as long as the component and always runs the handler of the
// last drawing: the listener is added once, the handler is an Effect Event. With `capture` it
// listens in the capture phase, before the page's own handlers, for a handler that takes the
// event for itself.
import { useEffect, useEffectEvent } from "react";

export interface WindowEventOptions {
  capture?: boolean;
}

export function useWindowEvent<K extends keyof WindowEventMap>(
  type: K,
  handler: (event: WindowEventMap[K]) => void,
  { capture = false }: WindowEventOptions = {},
): void {
  const onEvent = useEffectEvent(handler);
  useEffect(() => {
    const listener = (event: WindowEventMap[K]) => {
      onEvent(event);
    };
    window.addEventListener(type, listener, capture);
    return () => {
      window.removeEventListener(type, listener, capture);
    };
  }, [type, capture]);
}
