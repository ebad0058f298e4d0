// Typed wrappers around the desktop shell's facilities (calls of kind "shell").
import { fromUint8Array, toUint8Array } from "js-base64";
import type { CallArgs } from "./protocol";
import { call, listen, type EventHandler, type Unlisten } from "./transport";

function shell<T = void>(name: string, args: CallArgs = {}): Promise<T> {
  return call<T>("shell", name, args);
}

/** Without a label the host acts on the calling window. */
function target(label: string | undefined): CallArgs {
  return label === undefined ? {} : { label };
}

export interface Position {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Monitor {
  x: number;
  y: number;
  width: number;
  height: number;
  scaleFactor: number;
}

/** Window operations; positions and sizes are logical pixels. */
export const appWindow = {
  show: (label?: string) => shell("window.show", target(label)),
  hide: (label?: string) => shell("window.hide", target(label)),
  focus: (label?: string) => shell("window.focus", target(label)),
  minimize: (label?: string) => shell("window.minimize", target(label)),
  unminimize: (label?: string) => shell("window.unminimize", target(label)),
  isVisible: (label?: string) => shell<boolean>("window.is_visible", target(label)),
  setPosition: (position: Position, label?: string) =>
    shell("window.set_position", { x: position.x, y: position.y, ...target(label) }),
  setSize: (size: Size, label?: string) =>
    shell("window.set_size", { width: size.width, height: size.height, ...target(label) }),
  innerPosition: (label?: string) => shell<Position>("window.inner_position", target(label)),
  innerSize: (label?: string) => shell<Size>("window.inner_size", target(label)),
  scaleFactor: (label?: string) => shell<number>("window.scale_factor", target(label)),
  currentMonitor: (label?: string) =>
    shell<Monitor | null>("window.current_monitor", target(label)),
  startDragging: (label?: string) => shell("window.start_dragging", target(label)),
  center: (label?: string) => shell("window.center", target(label)),
};

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
}

export const dialog = {
  /** The chosen path, or null when the user cancels. */
  save: (options: SaveDialogOptions = {}) => shell<string | null>("dialog.save", { ...options }),
};

export const clipboard = {
  writeText: (text: string) => shell("clipboard.write_text", { text }),
  readText: () => shell<string>("clipboard.read_text"),
};

export interface AppInfo {
  name: string;
  version: string;
}

export const app = {
  info: () => shell<AppInfo>("app.info"),
  restart: () => shell("app.restart"),
};

export interface UpdateCheck {
  available: boolean;
  version?: string;
  notes?: string;
  pubDate?: string;
}

export type UpdaterStatus = "PENDING" | "DOWNLOADED" | "DONE" | "UPTODATE" | "ERROR";

export interface UpdaterStatusPayload {
  status: UpdaterStatus;
  error?: string;
}

export const UPDATER_STATUS_EVENT = "brivanta://updater-status";

export const updater = {
  check: () => shell<UpdateCheck>("updater.check"),
  /** Progress arrives as UPDATER_STATUS_EVENT; see onStatus. */
  install: () => shell("updater.install"),
  onStatus: (handler: EventHandler<UpdaterStatusPayload>): Unlisten =>
    listen(UPDATER_STATUS_EVENT, handler),
};

/** File access, limited by the host to its own folders and the user's common ones. */
export const fs = {
  readTextFile: (path: string) => shell<string>("fs.read_text_file", { path }),
  writeTextFile: (path: string, contents: string) =>
    shell("fs.write_text_file", { path, contents }),
  readFile: async (path: string): Promise<Uint8Array> =>
    toUint8Array(await shell<string>("fs.read_file", { path })),
  writeFile: (path: string, data: Uint8Array) =>
    shell("fs.write_file", { path, base64: fromUint8Array(data) }),
  exists: (path: string) => shell<boolean>("fs.exists", { path }),
  mkdir: (path: string, options: { recursive?: boolean } = {}) =>
    shell("fs.mkdir", { path, ...options }),
  remove: (path: string) => shell("fs.remove", { path }),
};

export const paths = {
  appDataDir: () => shell<string>("path.app_data_dir"),
  appLocalDataDir: () => shell<string>("path.app_local_data_dir"),
  downloadDir: () => shell<string>("path.download_dir"),
  desktopDir: () => shell<string>("path.desktop_dir"),
  documentDir: () => shell<string>("path.document_dir"),
  pictureDir: () => shell<string>("path.picture_dir"),
};

/** Opens an address (web, mailto:, tel:) with the user's default program. */
export function shellOpen(target: string): Promise<void> {
  return shell("shell.open", { target });
}
