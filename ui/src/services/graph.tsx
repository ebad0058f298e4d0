// GraphClientProvider and useGraphClient: one Graph client for the whole page,
// with the session's token and the configured service roots, so every view
// shares its caches; the page's own fetch carries the requests.
import { createContext, use, useMemo, type ReactNode } from "react";
import { config } from "../config";
import { createGraphClient, type GraphClient } from "../lib/graph";
import { useAuth } from "./auth";
import { logFailure } from "./log";

const GraphContext = createContext<GraphClient | null>(null);

export function GraphClientProvider({ children }: { children: ReactNode }) {
  const { acquireToken } = useAuth();
  const client = useMemo(
    () =>
      createGraphClient({
        acquireToken,
        v1Root: config.graphV1Root,
        betaRoot: config.graphBetaRoot,
        fetch: (input, init) => window.fetch(input, init),
        log: logFailure,
      }),
    [acquireToken],
  );
  return <GraphContext value={client}>{children}</GraphContext>;
}

export function useGraphClient(): GraphClient {
  const client = use(GraphContext);
  if (client === null)
    throw new Error("useGraphClient deve ser usado dentro de GraphClientProvider");
  return client;
}
