// The one error type of a Graph reply that was not 2xx.

export class GraphApiError extends Error {
  readonly status: number;
  readonly code: string | undefined;
  /** The parsed JSON error body, or the body text. */
  readonly raw: unknown;

  constructor(message: string, status: number, code: string | undefined, raw: unknown) {
    super(message);
    this.name = "GraphApiError";
    this.status = status;
    this.code = code;
    this.raw = raw;
  }
}
