// The page's end of the bridge: calls go out through window.postMessage to the
// host's relay (which lives in an isolated script world) and come back the same
// way; events arrive through window.__brivantaDispatch, called by the host.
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
  type InvokeMessage,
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

function parseReply(data: unknown): ReplyMessage | null {
  if (typeof data !== "object" || data === null) return null;
  const reply = data as Record<string, unknown>;
  if (reply.__brivanta !== "reply" || typeof reply.id !== "number") return null;
  if (reply.ok === true) return { __brivanta: "reply", id: reply.id, ok: true, value: reply.value };
  if (reply.ok === false) {
    const error = typeof reply.error === "string" ? reply.error : String(reply.error);
    return { __brivanta: "reply", id: reply.id, ok: false, error };
  }
  return null;
}

interface PendingCall {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

function createRelayChannel(): HostChannel {
  const pending = new Map<number, PendingCall>();
  let nextId = 1;
  let listening = false;

  const onMessage = (event: MessageEvent<unknown>) => {
    // Frames (SharePoint previews and the like) can post to us too; only the
    // relay, which posts from this very window, may answer.
    if (event.source !== window) return;
    const reply = parseReply(event.data);
    if (reply === null) return;
    const call = pending.get(reply.id);
    if (call === undefined) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value);
    else call.reject(new HostError(reply.error));
  };

  return {
    info: readHostInfo,
    call(kind, name, args) {
      if (!listening) {
        window.addEventListener("message", onMessage);
        listening = true;
      }
      const id = nextId++;
      const message: InvokeMessage = { __brivanta: "invoke", id, kind, name, args };
      return new Promise<unknown>((resolve, reject) => {
        pending.set(id, { resolve, reject });
        try {
          window.postMessage(message, "*");
        } catch (error) {
          // Arguments that cannot be cloned never leave the page.
          pending.delete(id);
          reject(error instanceof Error ? error : new Error(String(error)));
        }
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
