// Test page for the browser suite: puts the page's Graph client on the window,
// with the service roots and the token the test hands it.
import { createGraphClient, GraphApiError, type GraphClient } from "../../src/lib/graph";

export interface GraphHarness {
  client(v1Root: string, betaRoot: string, token: string): GraphClient;
  describeError(error: unknown): Record<string, unknown>;
}

declare global {
  interface Window {
    graphHarness: GraphHarness;
  }
}

window.graphHarness = {
  client: (v1Root, betaRoot, token) =>
    createGraphClient({
      acquireToken: () => Promise.resolve(token),
      v1Root,
      betaRoot,
      fetch: (input, init) => window.fetch(input, init),
    }),
  describeError: (error) =>
    error instanceof GraphApiError
      ? { name: error.name, status: error.status, code: error.code, message: error.message }
      : { name: "other", message: String(error) },
};
