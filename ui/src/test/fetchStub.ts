// A fetch that answers from a table of routes and records every request, for
// tests of code that talks HTTP from the page.

export interface StubRequest {
  readonly method: string;
  readonly url: string;
  readonly headers: Record<string, string>;
  readonly body: BodyInit | null | undefined;
}

export interface StubRoute {
  method?: string;
  /** The whole address, or a pattern tested against it. */
  url: string | RegExp;
  reply: (request: StubRequest) => Response | Promise<Response>;
}

export function jsonReply(
  status: number,
  body: unknown,
  statusText = "",
  headers: Record<string, string> = {},
): Response {
  return new Response(JSON.stringify(body), {
    status,
    statusText,
    headers: { "Content-Type": "application/json; odata.metadata=minimal", ...headers },
  });
}

export function textReply(status: number, body: string, statusText = ""): Response {
  return new Response(body, { status, statusText, headers: { "Content-Type": "text/plain" } });
}

export function graphError(status: number, code: string, message: string): Response {
  return jsonReply(status, { error: { code, message } });
}

export function scriptedFetch(routes: StubRoute[]) {
  const requests: StubRequest[] = [];
  const fetch = (input: string, init: RequestInit = {}): Promise<Response> => {
    const request: StubRequest = {
      method: init.method ?? "GET",
      url: input,
      headers: Object.fromEntries(new Headers(init.headers).entries()),
      body: init.body,
    };
    requests.push(request);
    const route = routes.find(
      (r) =>
        (r.method ?? "GET") === request.method &&
        (typeof r.url === "string" ? r.url === input : r.url.test(input)),
    );
    if (route === undefined) {
      return Promise.resolve(textReply(599, `no route for ${request.method} ${input}`));
    }
    return Promise.resolve(route.reply(request));
  };
  return { fetch, requests };
}

/** A request's body as text ("" when there is none or it is not text). */
export function bodyText(request: StubRequest | undefined): string {
  return typeof request?.body === "string" ? request.body : "";
}
