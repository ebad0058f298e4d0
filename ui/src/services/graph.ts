// useGraphClient: one Graph client per view, with the session's token and the
// configured service roots; the page's own fetch carries the requests.
import { useMemo } from "react";
import { config } from "../config";
import { createGraphClient, type GraphClient } from "../lib/graph";
import { useAuth } from "./auth";
import { logFailure } from "./log";

export function useGraphClient(): GraphClient {
  const { acquireToken } = useAuth();
  return useMemo(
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
}
