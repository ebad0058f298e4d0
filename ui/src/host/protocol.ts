// Wire shapes shared by the page side of the bridge and the host's relay.

/** Set by the host in the page's main world before any page script runs. */
export interface HostInfo {
  /** Label of the window this page runs in, e.g. "main" or "office-save". */
  readonly label: string;
  readonly name: string;
  readonly version: string;
}

export type CallKind = "command" | "shell";

/** Arguments of one call; must survive a JSON round trip. */
export type CallArgs = Readonly<Record<string, unknown>>;

/**
 * The event a call goes out as, on the page's window: its detail is the call's id, a space and
 * the JSON text of {kind, name, args}.
 */
export const INVOKE_EVENT = "brivanta:invoke";
/** The event a reply comes back as: its detail is the call's id, a space and the host's JSON reply. */
export const REPLY_EVENT = "brivanta:reply";

/** The host's reply to one call. */
export type ReplyMessage =
  { readonly ok: true; readonly value: unknown } | { readonly ok: false; readonly error: string };

/** What the host hands to `window.__brivantaDispatch` for each event. */
export interface HostEvent<P = unknown> {
  readonly event: string;
  /** Label of the window the event was emitted from. */
  readonly source: string;
  readonly payload: P;
}

/** A failure answered by the host; `message` and `text` are the host's own error text. */
export class HostError extends Error {
  readonly text: string;

  constructor(text: string) {
    super(text);
    this.name = "HostError";
    this.text = text;
  }
}

/** Raised instead of sending anything when the page runs outside the desktop app. */
export class OutsideHostError extends Error {
  constructor(kind: CallKind, name: string) {
    super(`${kind} "${name}" needs the desktop app; the page is running outside it`);
    this.name = "OutsideHostError";
  }
}
