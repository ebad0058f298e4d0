// What every Graph request of the client shares: the token, the version roots, one
// request that turns a reply that is not 2xx into a GraphApiError, the JSON reading and
// the paging through next links. The resources' requests are built over it.
import { asArray, asRecord, nonBlank, parseJson, text } from "../json";
import { GraphApiError } from "./errors";

export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

export interface GraphClientOptions {
  acquireToken: () => Promise<string>;
  /** The v1.0 service root, e.g. "https://graph.microsoft.com/v1.0" (no trailing "/"). */
  v1Root: string;
  betaRoot: string;
  fetch: FetchLike;
  log?: (message: string, error?: unknown) => void;
  createObjectUrl?: (blob: Blob) => string;
  now?: () => Date;
  /** Waits so many milliseconds, or until the signal aborts (tests pass their own). */
  delay?: (ms: number, signal?: AbortSignal) => Promise<void>;
}

export type Version = "v1" | "beta";

export interface GraphRequest {
  method?: string;
  /** A plain object is sent as JSON; a Blob as it is. */
  body?: object | Blob;
  headers?: Record<string, string>;
  version?: Version;
}

/** How far a paged read goes: at most so many requests, and none further once enough items came. */
export interface PageLimit {
  maxRequests: number;
  maxItems?: number;
}

export function targetReference(driveId: string, folderId: string): Record<string, string> {
  return folderId === "root" ? { path: `/drives/${driveId}/root` } : { id: folderId };
}

export function itemBase(driveId: string, folderId: string): string {
  return folderId === "root" ? `drives/${driveId}/root` : `drives/${driveId}/items/${folderId}`;
}

/** The address under the folder: "root:/{name}" or "items/{id}:/{name}". */
export function childPath(driveId: string, folderId: string, encodedName: string): string {
  return folderId === "root"
    ? `drives/${driveId}/root:/${encodedName}`
    : `drives/${driveId}/items/${folderId}:/${encodedName}`;
}

/** A quote inside a Graph string literal is written twice. */
export function quoteForGraph(value: string): string {
  return value.replaceAll("'", "''");
}

function abortableDelay(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) {
      resolve();
      return;
    }
    const done = () => {
      clearTimeout(timer);
      signal?.removeEventListener("abort", done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal?.addEventListener("abort", done, { once: true });
  });
}

async function toGraphError(response: Response): Promise<GraphApiError> {
  const statusText = response.statusText || `HTTP ${response.status}`;
  const body = await response.text().catch(() => "");
  if ((response.headers.get("content-type") ?? "").includes("application/json")) {
    const json = parseJson(body);
    const parsed = json === undefined ? body : json;
    const error = asRecord(asRecord(parsed).error);
    return new GraphApiError(
      nonBlank(error.message) ?? statusText,
      response.status,
      text(error.code),
      parsed,
    );
  }
  return new GraphApiError(body || statusText, response.status, undefined, body);
}

export function createGraphCore(options: GraphClientOptions) {
  const { acquireToken, v1Root, betaRoot } = options;
  const log = options.log ?? (() => undefined);
  const createObjectUrl = options.createObjectUrl ?? ((blob: Blob) => URL.createObjectURL(blob));
  const now = options.now ?? (() => new Date());
  const delay = options.delay ?? abortableDelay;

  const rootOf = (version: Version) => (version === "beta" ? betaRoot : v1Root);

  /** Sends one request; a reply that is not 2xx is thrown as a GraphApiError. */
  async function send(path: string, request: GraphRequest = {}): Promise<Response> {
    const token = await acquireToken();
    const headers: Record<string, string> = {
      ...request.headers,
      Authorization: `Bearer ${token}`,
    };
    let body: BodyInit | undefined;
    if (request.body instanceof Blob) {
      body = request.body;
    } else if (request.body !== undefined) {
      body = JSON.stringify(request.body);
      const hasType = Object.keys(headers).some((name) => name.toLowerCase() === "content-type");
      if (!hasType) headers["Content-Type"] = "application/json";
    }
    const response = await options.fetch(`${rootOf(request.version ?? "v1")}/${path}`, {
      method: request.method ?? "GET",
      headers,
      ...(body === undefined ? {} : { body }),
    });
    if (!response.ok) throw await toGraphError(response);
    return response;
  }

  /**
   * Reads a pre-authenticated address (a download address, a copy monitor) as the service
   * hands it out: without the bearer token, which such addresses neither need nor may see.
   */
  async function fetchUnauthenticated(
    url: string,
    signal?: AbortSignal,
    init: { redirect?: RequestRedirect } = {},
  ): Promise<Response> {
    const response = await options.fetch(url, {
      method: "GET",
      ...init,
      ...(signal ? { signal } : {}),
    });
    const redirected =
      response.type === "opaqueredirect" || (response.status >= 300 && response.status < 400);
    if (!response.ok && !(init.redirect === "manual" && redirected)) {
      throw await toGraphError(response);
    }
    return response;
  }

  async function requestJson(path: string, request: GraphRequest = {}): Promise<unknown> {
    const response = await send(path, request);
    if (response.status === 204) return {};
    if (!(response.headers.get("content-type") ?? "").includes("application/json")) return {};
    const body = await response.text();
    return body === "" ? {} : (JSON.parse(body) as unknown);
  }

  /** The relative path of a next link on the same version root, or null. */
  function nextPath(link: unknown, version: Version = "v1"): string | null {
    const prefix = `${rootOf(version)}/`;
    return typeof link === "string" && link.startsWith(prefix) ? link.slice(prefix.length) : null;
  }

  /** Reads a first page and its next links within the limit, each item made by `toItem`. */
  async function readPages<T>(
    first: string,
    toItem: (value: unknown) => T,
    limit: PageLimit,
  ): Promise<T[]> {
    const items: T[] = [];
    let path: string | null = first;
    for (let requests = 0; path !== null && requests < limit.maxRequests; requests += 1) {
      if (requests > 0 && limit.maxItems !== undefined && items.length >= limit.maxItems) break;
      const page = asRecord(await requestJson(path));
      for (const value of asArray(page.value)) items.push(toItem(value));
      path = nextPath(page["@odata.nextLink"]);
    }
    return items;
  }

  return {
    acquireToken,
    fetch: options.fetch,
    v1Root,
    log,
    createObjectUrl,
    now,
    delay,
    send,
    fetchUnauthenticated,
    requestJson,
    readPages,
  };
}

export type GraphCore = ReturnType<typeof createGraphCore>;
