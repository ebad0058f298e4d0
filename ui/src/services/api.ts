// useApi: callApi bound to the session and the configured maker service.
import { useCallback } from "react";
import { config } from "../config";
import { hostFetch, isInsideHost } from "../host";
import { callApi as callService, type ApiRequest, type ApiResponse } from "../lib/api";
import { useAuth } from "./auth";

export type CallApi = (path: string, request?: ApiRequest) => Promise<ApiResponse>;

export function useApi(): { callApi: CallApi } {
  const { acquireToken } = useAuth();
  const callApi = useCallback<CallApi>(
    (path, request) =>
      callService(
        {
          baseUrl: config.makerServiceRoot,
          acquireToken,
          hostFetch: isInsideHost() ? hostFetch : null,
          fetch: (input, init) => window.fetch(input, init),
        },
        path,
        request,
      ),
    [acquireToken],
  );
  return { callApi };
}
