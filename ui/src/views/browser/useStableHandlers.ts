// One object of handlers for the component's life that calls the handlers of the last drawing:
// memoised children given it draw again only when their own props change.
import { useState, useRef } from "react";
import { useLatest } from "../../hooks/useLatest";

type Handler = (...args: never[]) => unknown;

export function useStableHandlers<T extends { [K in keyof T]: Handler }>(current: T): T {
  const latest = useRef(current);
  useLatest(latest, current);
  const [stable] = useState(() => {
    const forwarding: Record<string, Handler> = {};
    for (const name of Object.keys(current) as (keyof T & string)[]) {
      forwarding[name] = (...args: never[]) => latest.current[name](...args);
    }
    return forwarding as T;
  });
  return stable;
}
