// Calls to the maker's web service. The user is identified by the Graph access
// token sent as bearer token, so the token goes to the configured service
// origin only: any other absolute address is refused before anything is sent.

export interface ApiRequest {
  method?: string;
  headers?: Record<string, string>;
  /** A plain object is sent as JSON; text as it is (as JSON when it parses as JSON). */
  body?: object | string;
}

export interface ApiResponse {
  readonly ok: boolean;
  readonly status: number;
  readonly statusText: string;
  readonly headers: Headers;
  json(): Promise<unknown>;
  text(): Promise<string>;
}

/** The shape of the host's HTTP facility that callApi needs (the host module's hostFetch). */
export type HostFetch = (
  url: string,
  init: { method: string; headers: Record<string, string>; body?: string },
) => Promise<{
  readonly status: number;
  readonly ok: boolean;
  readonly headers: Headers;
  text(): string;
}>;

export type PageFetch = (input: string, init?: RequestInit) => Promise<Response>;

export interface CallApiDeps {
  /** The service's base address; a trailing "/" is ignored. */
  baseUrl: string;
  acquireToken: () => Promise<string>;
  /** Inside the desktop host the host's HTTP client carries the request. */
  hostFetch: HostFetch | null;
  fetch: PageFetch;
  console?: Pick<Console, "debug" | "error">;
}

export class ForeignAddressError extends Error {
  constructor(address: string) {
    super(`Endereço fora do serviço do Brivanta recusado: ${address}`);
    this.name = "ForeignAddressError";
  }
}

function originOf(address: string): string | null {
  try {
    return new URL(address).origin;
  } catch {
    return null;
  }
}

/**
 * The address of a path on the service: an address that begins with "http" is
 * taken as it is, anything else is put under the base address. Either way the
 * result must lie on the base address's origin.
 */
export function serviceAddress(baseUrl: string, path: string): string {
  const base = baseUrl.replace(/\/+$/, "");
  const address = path.startsWith("http")
    ? path
    : `${base}${path.startsWith("/") ? "" : "/"}${path}`;
  const origin = originOf(address);
  if (origin === null || origin !== originOf(base)) throw new ForeignAddressError(address);
  return address;
}

function hasHeader(headers: Record<string, string>, name: string): boolean {
  return Object.keys(headers).some((key) => key.toLowerCase() === name.toLowerCase());
}

function withoutHeader(headers: Record<string, string>, name: string): Record<string, string> {
  return Object.fromEntries(
    Object.entries(headers).filter(([key]) => key.toLowerCase() !== name.toLowerCase()),
  );
}

function isJsonText(body: string): boolean {
  try {
    JSON.parse(body);
    return true;
  } catch {
    return false;
  }
}

export async function callApi(
  deps: CallApiDeps,
  path: string,
  request: ApiRequest = {},
): Promise<ApiResponse> {
  const address = serviceAddress(deps.baseUrl, path);
  const token = await deps.acquireToken();
  const method = (request.method ?? "GET").toUpperCase();
  let headers: Record<string, string> = {
    ...withoutHeader(request.headers ?? {}, "authorization"),
    Authorization: `Bearer ${token}`,
  };
  const log = deps.console ?? console;

  if (deps.hostFetch !== null) {
    let body: string | undefined;
    if (typeof request.body === "string") {
      body = request.body;
      if (isJsonText(body)) {
        headers = { ...withoutHeader(headers, "content-type"), "Content-Type": "application/json" };
      } else if (!hasHeader(headers, "content-type")) {
        headers["Content-Type"] = "text/plain; charset=utf-8";
      }
    } else if (request.body !== undefined) {
      body = JSON.stringify(request.body);
      headers = { ...withoutHeader(headers, "content-type"), "Content-Type": "application/json" };
    }
    log.debug(`[callApi] ${method} ${address}`);
    let reply: Awaited<ReturnType<HostFetch>>;
    try {
      reply = await deps.hostFetch(address, {
        method,
        headers,
        ...(body === undefined ? {} : { body }),
      });
    } catch (error) {
      log.error(`[callApi] ${method} ${address} falhou`, error);
      throw error;
    }
    log.debug(`[callApi] ${method} ${address} -> ${reply.status}`);
    const raw = reply.text();
    let parsed: { ok: true; value: unknown } | { ok: false } = { ok: false };
    try {
      parsed = { ok: true, value: JSON.parse(raw) as unknown };
    } catch {
      parsed = { ok: false };
    }
    return {
      ok: reply.ok,
      status: reply.status,
      statusText: reply.ok ? "OK" : "Error",
      headers: reply.headers,
      json: () =>
        parsed.ok
          ? Promise.resolve(parsed.value)
          : Promise.reject(new SyntaxError("a resposta do serviço não é JSON")),
      text: () => Promise.resolve(parsed.ok ? JSON.stringify(parsed.value) : raw),
    };
  }

  let body: string | undefined;
  if (typeof request.body === "string") {
    body = request.body;
  } else if (request.body !== undefined) {
    body = JSON.stringify(request.body);
    headers = { ...withoutHeader(headers, "content-type"), "Content-Type": "application/json" };
  }
  return deps.fetch(address, { method, headers, ...(body === undefined ? {} : { body }) });
}
