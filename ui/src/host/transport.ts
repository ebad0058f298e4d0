// The page's end of the bridge: calls go out as "brivanta:invoke" events on this
// window to the host's relay (which lives in an isolated script world) and their
// replies come back as "brivanta:reply" events, each handed over within the task
// that dispatches it (a call made while user input is handled, once that input's
// task has ended); events arrive through window.__brivantaDispatch, called by the
// host.
import type {
  ArgsOf,
  CommandArgs,
  CommandName,
  CommandResult,
  FacilityArgs,
  FacilityName,
  FacilityResult,
  InvokeCommand,
} from "./commands";
import {
  HostError,
  OutsideHostError,
  type CallArgs,
  type CallKind,
  type HostEvent,
  type HostInfo,
  INVOKE_EVENT,
  REPLY_EVENT,
  type ReplyMessage,
} from "./protocol";

interface BridgeWindow extends Window {
  __BRIVANTA_HOST__?: unknown;
  __brivantaDispatch?: (event: unknown) => void;
}

const bridgeWindow = window as BridgeWindow;

/** Where calls go. The real one posts to the relay; tests swap in the fake host. */
export interface HostChannel {
  info(): HostInfo | null;
  call(kind: CallKind, name: string, args: CallArgs): Promise<unknown>;
}

function readHostInfo(): HostInfo | null {
  const raw = bridgeWindow.__BRIVANTA_HOST__;
  if (typeof raw !== "object" || raw === null) return null;
  const { label, name, version } = raw as Record<string, unknown>;
  if (typeof label !== "string" || typeof name !== "string" || typeof version !== "string") {
    return null;
  }
  return { label, name, version };
}

/** A reply's JSON text, as the host wrote it; null when it is no reply. */
function parseReply(text: string): ReplyMessage | null {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof data !== "object" || data === null) return null;
  const reply = data as Record<string, unknown>;
  if (reply.ok === true) return { ok: true, value: reply.value };
  if (reply.ok === false) {
    const error = typeof reply.error === "string" ? reply.error : String(reply.error);
    return { ok: false, error };
  }
  return null;
}

interface PendingCall {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

// A call's or reply's event detail: the call's id, a space, its JSON text.
function splitDetail(event: Event): [number, string] | null {
  const detail: unknown = (event as CustomEvent<unknown>).detail;
  // Only what is dispatched on this very window; frames of other origins cannot reach it.
  if (event.eventPhase !== Event.AT_TARGET || typeof detail !== "string") return null;
  const space = detail.indexOf(" ");
  const id = detail.slice(0, space);
  if (space < 1 || !/^[0-9]+$/.test(id)) return null;
  return [Number(id), detail.slice(space + 1)];
}

// Whether the page is handling input it did not make itself (the user's, or a driver's acting
// as the user): the window's current event, while its listeners run.
function handlingInput(): boolean {
  const current = (window as unknown as { readonly event?: unknown }).event;
  return current instanceof UIEvent && current.isTrusted;
}

function createRelayChannel(): HostChannel {
  const pending = new Map<number, PendingCall>();
  let nextId = 1;
  let listening = false;
  // Calls made while an input event is handled go out once its task has ended, so the web view
  // has acknowledged the event before the host can act on the call: a call that hides the window
  // (the office-save answer) would otherwise leave the input of a hidden page unacknowledged
  // until the window shows again. Later calls queue behind them, so the host sees the page's order.
  let held: string[] = [];
  const send = (detail: string) => window.dispatchEvent(new CustomEvent(INVOKE_EVENT, { detail }));
  const sendHeld = () => {
    const calls = held;
    held = [];
    for (const detail of calls) send(detail);
  };

  const onReply = (event: Event) => {
    const parts = splitDetail(event);
    if (parts === null) return;
    const call = pending.get(parts[0]);
    if (call === undefined) return;
    pending.delete(parts[0]);
    const reply = parseReply(parts[1]);
    if (reply === null) call.reject(new HostError("invalid reply"));
    else if (reply.ok) call.resolve(reply.value);
    else call.reject(new HostError(reply.error));
  };

  return {
    info: readHostInfo,
    call(kind, name, args) {
      if (!listening) {
        window.addEventListener(REPLY_EVENT, onReply);
        listening = true;
      }
      const id = nextId++;
      return new Promise<unknown>((resolve, reject) => {
        let text: string;
        try {
          text = JSON.stringify({ kind, name, args });
        } catch (error) {
          // Arguments that cannot be written as JSON never leave the page.
          reject(error instanceof Error ? error : new Error(String(error)));
          return;
        }
        pending.set(id, { resolve, reject });
        const detail = `${String(id)} ${text}`;
        if (held.length === 0 && !handlingInput()) {
          send(detail);
          return;
        }
        if (held.length === 0) setTimeout(sendHeld, 0);
        held.push(detail);
      });
    },
  };
}

const relayChannel = createRelayChannel();
let channelOverride: HostChannel | null = null;

/** Replaces the relay (null restores it). Only the fake host uses this. */
export function setHostChannel(channel: HostChannel | null): void {
  channelOverride = channel;
}

function activeChannel(): HostChannel {
  return channelOverride ?? relayChannel;
}

export function hostInfo(): HostInfo | null {
  return activeChannel().info();
}

export function isInsideHost(): boolean {
  return hostInfo() !== null;
}

/** This window's label ("main", "office-save"), or null outside the desktop app. */
export function currentWindowLabel(): string | null {
  return hostInfo()?.label ?? null;
}

function call(kind: CallKind, name: string, args: CallArgs): Promise<unknown> {
  const channel = activeChannel();
  if (channel.info() === null) return Promise.reject(new OutsideHostError(kind, name));
  return channel.call(kind, name, args);
}

/** Runs a host command; rejects with a HostError carrying the host's error text. */
export function invoke<K extends CommandName>(
  command: K,
  ...[args]: ArgsOf<CommandArgs<K>>
): Promise<CommandResult<K>> {
  return call("command", command, args ?? {}) as Promise<CommandResult<K>>;
}

/**
 * `invoke` for pure logic that takes the caller as an argument and reads the
 * replies itself; arguments are checked against the map when given.
 */
export const commandCaller: InvokeCommand = (command, args) => call("command", command, args ?? {});

/** Uses one of the shell's own facilities; the typed wrappers in shell.ts call this. */
export function callShell<K extends FacilityName>(
  facility: K,
  ...[args]: ArgsOf<FacilityArgs<K>>
): Promise<FacilityResult<K>> {
  return call("shell", facility, args ?? {}) as Promise<FacilityResult<K>>;
}

// ---- events ---------------------------------------------------------------

export type EventHandler<P = unknown> = (event: HostEvent<P>) => void;
export type Unlisten = () => void;

export interface ListenOptions {
  /** Only events emitted from the window with this label; omitted: from every window. */
  readonly source?: string;
}

interface Registration {
  readonly source: string | undefined;
  readonly handler: EventHandler;
}

const registrations = new Map<string, Set<Registration>>();

// The host hands an event only to the pages that listen for its name, so it is told which names
// this page listens for. A new name is told at once, before anything the page does next reaches
// the host; a name no longer heard is told after the current task, so a listener replaced within
// one task (an effect run again) tells nothing.
let told = new Set<string>();
let tellPending = false;

function tellHost(): void {
  const channel = activeChannel();
  if (channel.info() === null) return;
  const names = [...registrations.keys()];
  if (names.length === told.size && names.every((name) => told.has(name))) return;
  told = new Set(names);
  channel.call("shell", "event.listening", { names }).catch(() => undefined);
}

function tellHostLater(): void {
  if (tellPending || activeChannel().info() === null) return;
  tellPending = true;
  queueMicrotask(() => {
    tellPending = false;
    tellHost();
  });
}

export function listen<P = unknown>(
  event: string,
  handler: EventHandler<P>,
  options: ListenOptions = {},
): Unlisten {
  const registration: Registration = { source: options.source, handler: handler as EventHandler };
  let set = registrations.get(event);
  if (set === undefined) {
    set = new Set();
    registrations.set(event, set);
    if (!told.has(event)) tellHost();
  }
  set.add(registration);
  return () => {
    const current = registrations.get(event);
    if (current === undefined || !current.delete(registration) || current.size > 0) return;
    registrations.delete(event);
    tellHostLater();
  };
}

/** Hands one event to its listeners; also the entry point of the fake host. */
export function deliverEvent(event: HostEvent): void {
  const set = registrations.get(event.event);
  if (set === undefined) return;
  for (const registration of [...set]) {
    // A handler may unlisten others while we are going through the list.
    if (!set.has(registration)) continue;
    if (registration.source !== undefined && registration.source !== event.source) continue;
    try {
      registration.handler(event);
    } catch (error) {
      // One faulty listener must not starve the rest, nor fail the host's evaluate call.
      queueMicrotask(() => {
        throw error;
      });
    }
  }
}

export function clearListeners(): void {
  registrations.clear();
  told = new Set();
}

function dispatchFromHost(raw: unknown): void {
  if (typeof raw !== "object" || raw === null) return;
  const { event, source, payload } = raw as Record<string, unknown>;
  if (typeof event !== "string" || typeof source !== "string") return;
  deliverEvent({ event, source, payload });
}

bridgeWindow.__brivantaDispatch = dispatchFromHost;
