// A small fetch-like helper over the shell's HTTP facility, which reaches only
// the hosts the program allows.
import { fromUint8Array, toUint8Array } from "js-base64";
import { callShell } from "./transport";

export interface HostFetchInit {
  method?: string;
  headers?: HeadersInit;
  body?: string | Uint8Array;
}

export interface HostResponse {
  readonly status: number;
  readonly ok: boolean;
  readonly headers: Headers;
  bytes(): Uint8Array;
  text(): string;
  json(): unknown;
}

export async function hostFetch(url: string, init: HostFetchInit = {}): Promise<HostResponse> {
  const { body } = init;
  const bodyBytes = typeof body === "string" ? new TextEncoder().encode(body) : body;
  const wire = await callShell("http.fetch", {
    url,
    method: (init.method ?? "GET").toUpperCase(),
    headers: Object.fromEntries(new Headers(init.headers).entries()),
    ...(bodyBytes === undefined ? {} : { bodyBase64: fromUint8Array(bodyBytes) }),
  });
  const bytes = toUint8Array(wire.bodyBase64);
  const text = () => new TextDecoder().decode(bytes);
  return {
    status: wire.status,
    ok: wire.status >= 200 && wire.status < 300,
    headers: new Headers(wire.headers),
    bytes: () => bytes.slice(),
    text,
    json: (): unknown => JSON.parse(text()),
  };
}
