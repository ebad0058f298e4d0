// An in-memory desktop host for tests. It plugs in under the real host module,
// so code under test keeps importing "../host" and the typed wrappers (base64,
// fetch helper, event filtering) run exactly as they do against the real host.
import { fromUint8Array, toUint8Array } from "js-base64";
import type {
  CommandArgs,
  CommandName,
  CommandResult,
  FacilityArgs,
  FacilityName,
  FacilityResult,
  Monitor,
  Position,
  Size,
  UpdateCheck,
} from "./commands";
import { HostError, type CallArgs, type CallKind, type HostInfo } from "./protocol";
import type { UpdaterStatusPayload } from "./shell";
import { UPDATER_STATUS_EVENT } from "./shell";
import { clearListeners, deliverEvent, setHostChannel, type HostChannel } from "./transport";

export type JsonArgs = Record<string, unknown>;

/** What a handler may answer: the command's result, or nothing (the reply is then null). */
type Answer<R> = R | null | undefined;

/** Answers one command as the host would; a throw is the host's error text. */
export type CommandHandler<K extends CommandName> = (
  args: CommandArgs<K>,
) => Answer<CommandResult<K>> | Promise<Answer<CommandResult<K>>>;

/** The fake's own answer to every shell facility. */
type FacilityTable = {
  [K in FacilityName]: (
    args: FacilityArgs<K>,
  ) => FacilityReply<FacilityResult<K>> | Promise<FacilityReply<FacilityResult<K>>>;
};

/** A facility that answers null may return nothing. */
type FacilityReply<R> = R;

export interface RecordedCall {
  readonly kind: CallKind;
  readonly name: string;
  readonly args: JsonArgs;
}

export interface FakeWindow {
  visible: boolean;
  minimized: boolean;
  focused: boolean;
  position: Position;
  size: Size;
  scaleFactor: number;
  draggings: number;
}

export interface FakeHttpRequest {
  readonly url: string;
  readonly method: string;
  readonly headers: Record<string, string>;
  readonly body: Uint8Array;
}

export interface FakeHttpResponse {
  status?: number;
  headers?: Record<string, string>;
  body?: string | Uint8Array;
}

export interface FakeHostOptions {
  label?: string;
  name?: string;
  version?: string;
}

export type FakeFolder =
  | "app_data_dir"
  | "app_local_data_dir"
  | "download_dir"
  | "desktop_dir"
  | "document_dir"
  | "picture_dir";

/** Anything the host would answer goes through JSON on the real bridge; so it does here. */
function viaJson<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

function parentOf(path: string): string {
  const cut = path.lastIndexOf("/");
  return cut <= 0 ? "/" : path.slice(0, cut);
}

function stringArg(args: JsonArgs, key: string): string {
  const value = args[key];
  if (typeof value !== "string") throw new HostError(`missing or invalid argument "${key}"`);
  return value;
}

function numberArg(args: JsonArgs, key: string): number {
  const value = args[key];
  if (typeof value !== "number") throw new HostError(`missing or invalid argument "${key}"`);
  return value;
}

export class FakeHost {
  readonly info: HostInfo;
  /** Every call the page made, in order, with its arguments as the host saw them. */
  readonly calls: RecordedCall[] = [];
  readonly windows = new Map<string, FakeWindow>();
  monitor: Monitor | null = { x: 0, y: 0, width: 1920, height: 1080, scaleFactor: 1 };
  clipboardText = "";
  /** The files a file manager copied, as the host reads them from the clipboard. */
  clipboardFiles: string[] = [];
  /** Entries of the copied list that the host's grant rules refuse, with the reason. */
  clipboardRefused: { path: string; reason: string }[] = [];
  /** When set, the host reads the copied files only once this settles. */
  clipboardRead: Promise<unknown> | null = null;
  /** When set, the shell's clipboard writer fails with this text. */
  clipboardWriteError: string | null = null;
  /** What the next save dialogs answer; null is a cancelled dialog. */
  saveDialogAnswer: string | null = null;
  readonly folders: Record<FakeFolder, string> = {
    app_data_dir: "/home/user/.config/brivanta",
    app_local_data_dir: "/home/user/.local/share/brivanta",
    download_dir: "/home/user/Downloads",
    desktop_dir: "/home/user/Desktop",
    document_dir: "/home/user/Documents",
    picture_dir: "/home/user/Pictures",
  };
  readonly files = new Map<string, Uint8Array>();
  readonly dirs = new Set<string>(["/"]);
  update: UpdateCheck = { available: false };
  /** When set, the update check fails with this text. */
  updateCheckError: string | null = null;
  /** The statuses that updater.install reports, in order. */
  installStatuses: UpdaterStatusPayload[] = [{ status: "UPTODATE" }];
  httpHandler: ((request: FakeHttpRequest) => FakeHttpResponse | Promise<FakeHttpResponse>) | null =
    null;
  readonly opened: string[] = [];
  /** The event names the page last said it listens for (null: it has not said). */
  listening: string[] | null = null;
  restarts = 0;

  private readonly commands = new Map<string, (args: JsonArgs) => unknown>();
  private readonly facilities: FacilityTable;

  constructor(options: FakeHostOptions = {}) {
    this.info = {
      label: options.label ?? "main",
      name: options.name ?? "Brivanta",
      version: options.version ?? "2.0.79",
    };
    this.addWindow("main", { visible: true });
    this.addWindow("office-save", { visible: false });
    if (!this.windows.has(this.info.label)) this.addWindow(this.info.label, { visible: true });
    for (const folder of Object.values(this.folders)) this.seedDir(folder);
    this.facilities = this.buildFacilities();
  }

  /** The label of the window the page under test runs in. */
  get label(): string {
    return this.info.label;
  }

  /**
   * Answers `invoke(command)`. The handler's value is the reply; a thrown error
   * (or a thrown string) becomes the host's error text.
   */
  handle<K extends CommandName>(command: K, handler: CommandHandler<K>): this {
    // The arguments reach the handler as the page sent them; the map types them.
    this.commands.set(command, handler as (args: JsonArgs) => unknown);
    return this;
  }

  /** Sends an event to the page as if the window `source` had emitted it. */
  emit(event: string, payload: unknown = null, source: string = this.info.label): void {
    deliverEvent({ event, source, payload: viaJson(payload) });
  }

  callsOf(name: string): RecordedCall[] {
    return this.calls.filter((recorded) => recorded.name === name);
  }

  addWindow(label: string, state: Partial<FakeWindow> = {}): FakeWindow {
    const window: FakeWindow = {
      visible: false,
      minimized: false,
      focused: false,
      position: { x: 0, y: 0 },
      size: { width: 800, height: 600 },
      scaleFactor: 1,
      draggings: 0,
      ...state,
    };
    this.windows.set(label, window);
    return window;
  }

  /** Puts a file in place for a test, creating its folders. */
  seedFile(path: string, contents: string | Uint8Array): void {
    this.seedDir(parentOf(path));
    this.files.set(
      path,
      typeof contents === "string" ? new TextEncoder().encode(contents) : contents.slice(),
    );
  }

  seedDir(path: string): void {
    for (let dir = path; !this.dirs.has(dir); dir = parentOf(dir)) this.dirs.add(dir);
  }

  readText(path: string): string | undefined {
    const bytes = this.files.get(path);
    return bytes === undefined ? undefined : new TextDecoder().decode(bytes);
  }

  readonly channel: HostChannel = {
    info: () => this.info,
    call: (kind, name, args) => this.answer(kind, name, args),
  };

  private async answer(kind: CallKind, name: string, rawArgs: CallArgs): Promise<unknown> {
    const args = viaJson({ ...rawArgs });
    // The page's report of its listeners comes with every new event name: kept apart from the
    // calls the tests look through.
    if (kind !== "shell" || name !== "event.listening") this.calls.push({ kind, name, args });
    await Promise.resolve();
    const run =
      kind === "command"
        ? this.commands.get(name)
        : Object.hasOwn(this.facilities, name)
          ? (this.facilities[name as FacilityName] as (args: JsonArgs) => unknown)
          : undefined;
    if (run === undefined) {
      throw new HostError(
        kind === "command" ? `command ${name} not found` : `unknown shell facility ${name}`,
      );
    }
    try {
      // The host answers a command that returns nothing with null.
      return viaJson((await run(args)) ?? null);
    } catch (error) {
      if (error instanceof HostError) throw error;
      throw new HostError(error instanceof Error ? error.message : String(error));
    }
  }

  private window(args: { label?: string }): FakeWindow {
    const label = args.label === undefined ? this.info.label : stringArg(args, "label");
    const window = this.windows.get(label);
    if (window === undefined) throw new HostError(`window ${label} not found`);
    return window;
  }

  private file(path: string): Uint8Array {
    const bytes = this.files.get(path);
    if (bytes === undefined) throw new HostError(`No such file or directory: ${path}`);
    return bytes;
  }

  private store(path: string, bytes: Uint8Array): void {
    if (this.dirs.has(path)) throw new HostError(`Is a directory: ${path}`);
    if (!this.dirs.has(parentOf(path))) throw new HostError(`No such file or directory: ${path}`);
    this.files.set(path, bytes);
  }

  private buildFacilities(): FacilityTable {
    const folder = (name: FakeFolder) => () => this.folders[name];
    return {
      "event.listening": (a) => {
        this.listening = [...a.names];
        return null;
      },
      "window.show": (a) => {
        const w = this.window(a);
        w.visible = true;
        return null;
      },
      "window.hide": (a) => {
        const w = this.window(a);
        w.visible = false;
        w.focused = false;
        return null;
      },
      "window.focus": (a) => {
        for (const other of this.windows.values()) other.focused = false;
        this.window(a).focused = true;
        return null;
      },
      "window.minimize": (a) => {
        this.window(a).minimized = true;
        return null;
      },
      "window.unminimize": (a) => {
        this.window(a).minimized = false;
        return null;
      },
      "window.is_visible": (a) => this.window(a).visible,
      // The fake keeps logical pixels, as the page mostly speaks them.
      "window.set_position": (a) => {
        const w = this.window(a);
        const unit = a.physical === true ? w.scaleFactor : 1;
        w.position = { x: numberArg(a, "x") / unit, y: numberArg(a, "y") / unit };
        return null;
      },
      "window.set_size": (a) => {
        const w = this.window(a);
        const unit = a.physical === true ? w.scaleFactor : 1;
        w.size = { width: numberArg(a, "width") / unit, height: numberArg(a, "height") / unit };
        return null;
      },
      "window.inner_position": (a) => this.window(a).position,
      "window.inner_size": (a) => this.window(a).size,
      "window.outer_position": (a) => {
        const w = this.window(a);
        return { x: w.position.x * w.scaleFactor, y: w.position.y * w.scaleFactor };
      },
      "window.outer_size": (a) => {
        const w = this.window(a);
        return { width: w.size.width * w.scaleFactor, height: w.size.height * w.scaleFactor };
      },
      "window.scale_factor": (a) => this.window(a).scaleFactor,
      "window.current_monitor": (a) => {
        this.window(a);
        return this.monitor;
      },
      "window.start_dragging": (a) => {
        this.window(a).draggings += 1;
        return null;
      },
      "window.center": (a) => {
        const w = this.window(a);
        if (this.monitor === null) return null;
        w.position = {
          x: this.monitor.x + Math.round((this.monitor.width - w.size.width) / 2),
          y: this.monitor.y + Math.round((this.monitor.height - w.size.height) / 2),
        };
        return null;
      },
      "dialog.save": () => this.saveDialogAnswer,
      "clipboard.write_text": (a) => {
        if (this.clipboardWriteError !== null) throw new HostError(this.clipboardWriteError);
        this.clipboardText = stringArg(a, "text");
        return null;
      },
      "clipboard.read_text": () => this.clipboardText,
      "clipboard.read_file_paths": async () => {
        await this.clipboardRead;
        return {
          paths: [...this.clipboardFiles],
          refused: this.clipboardRefused.map((entry) => ({ ...entry })),
        };
      },
      "app.info": () => ({ name: this.info.name, version: this.info.version }),
      "app.restart": () => {
        this.restarts += 1;
        return null;
      },
      "updater.check": () => {
        if (this.updateCheckError !== null) throw new HostError(this.updateCheckError);
        return this.update;
      },
      "updater.install": () => {
        const statuses = [...this.installStatuses];
        // Progress follows the reply, as it does from the real updater.
        void Promise.resolve().then(() => {
          for (const payload of statuses) this.emit(UPDATER_STATUS_EVENT, payload);
        });
        return null;
      },
      "fs.read_text_file": (a) => new TextDecoder().decode(this.file(stringArg(a, "path"))),
      "fs.write_text_file": (a) => {
        this.store(stringArg(a, "path"), new TextEncoder().encode(stringArg(a, "contents")));
        return null;
      },
      "fs.read_file": (a) => fromUint8Array(this.file(stringArg(a, "path"))),
      "fs.write_file": (a) => {
        this.store(stringArg(a, "path"), toUint8Array(stringArg(a, "base64")));
        return null;
      },
      "fs.exists": (a) => {
        const path = stringArg(a, "path");
        return this.files.has(path) || this.dirs.has(path);
      },
      "fs.mkdir": (a) => {
        const path = stringArg(a, "path");
        if (this.files.has(path)) throw new HostError(`File exists: ${path}`);
        if (a.recursive === true) {
          this.seedDir(path);
          return null;
        }
        if (this.dirs.has(path)) throw new HostError(`File exists: ${path}`);
        if (!this.dirs.has(parentOf(path)))
          throw new HostError(`No such file or directory: ${path}`);
        this.dirs.add(path);
        return null;
      },
      "fs.remove": (a) => {
        const path = stringArg(a, "path");
        if (this.files.delete(path)) return null;
        if (!this.dirs.has(path)) throw new HostError(`No such file or directory: ${path}`);
        const prefix = `${path}/`;
        const busy =
          [...this.files.keys()].some((p) => p.startsWith(prefix)) ||
          [...this.dirs].some((d) => d.startsWith(prefix));
        if (busy) throw new HostError(`Directory not empty: ${path}`);
        this.dirs.delete(path);
        return null;
      },
      "path.app_data_dir": folder("app_data_dir"),
      "path.app_local_data_dir": folder("app_local_data_dir"),
      "path.download_dir": folder("download_dir"),
      "path.desktop_dir": folder("desktop_dir"),
      "path.document_dir": folder("document_dir"),
      "path.picture_dir": folder("picture_dir"),
      "http.fetch": async (a) => {
        const request: FakeHttpRequest = {
          url: stringArg(a, "url"),
          method: stringArg(a, "method"),
          headers: a.headers,
          body: typeof a.bodyBase64 === "string" ? toUint8Array(a.bodyBase64) : new Uint8Array(),
        };
        if (this.httpHandler === null) {
          throw new HostError(`no fake HTTP answer for ${request.method} ${request.url}`);
        }
        const response = await this.httpHandler(request);
        const body = response.body ?? "";
        return {
          status: response.status ?? 200,
          headers: response.headers ?? {},
          bodyBase64: fromUint8Array(
            typeof body === "string" ? new TextEncoder().encode(body) : body,
          ),
        };
      },
      "shell.open": (a) => {
        this.opened.push(stringArg(a, "target"));
        return null;
      },
    };
  }
}

let installed: FakeHost | null = null;

/** Puts a fresh fake host under the host module; the previous one, if any, goes. */
export function installFakeHost(options: FakeHostOptions = {}): FakeHost {
  uninstallFakeHost();
  installed = new FakeHost(options);
  setHostChannel(installed.channel);
  return installed;
}

/** Restores the real bridge and drops every listener the test left behind. */
export function uninstallFakeHost(): void {
  if (installed === null) return;
  installed = null;
  setHostChannel(null);
  clearListeners();
}
