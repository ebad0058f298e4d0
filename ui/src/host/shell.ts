// Wrappers around the desktop shell's facilities (calls of kind "shell"),
// typed by the facility map in commands.ts.
import { fromUint8Array, toUint8Array } from "js-base64";
import type {
  AppInfo,
  DialogFilter,
  Monitor,
  Position,
  SaveDialogOptions,
  Size,
  UpdateCheck,
} from "./commands";
import { callShell as shell, listen, type EventHandler, type Unlisten } from "./transport";

export type { AppInfo, DialogFilter, Monitor, Position, SaveDialogOptions, Size, UpdateCheck };

/** Without a label the host acts on the calling window. */
function target(label: string | undefined): { label?: string } {
  return label === undefined ? {} : { label };
}

/** Window operations; positions and sizes are logical pixels unless the name says physical. */
export const appWindow = {
  show: (label?: string) => shell("window.show", target(label)),
  hide: (label?: string) => shell("window.hide", target(label)),
  focus: (label?: string) => shell("window.focus", target(label)),
  minimize: (label?: string) => shell("window.minimize", target(label)),
  unminimize: (label?: string) => shell("window.unminimize", target(label)),
  isVisible: (label?: string) => shell("window.is_visible", target(label)),
  setPosition: (position: Position, label?: string) =>
    shell("window.set_position", { x: position.x, y: position.y, ...target(label) }),
  setSize: (size: Size, label?: string) =>
    shell("window.set_size", { width: size.width, height: size.height, ...target(label) }),
  setPhysicalPosition: (position: Position, label?: string) =>
    shell("window.set_position", {
      x: position.x,
      y: position.y,
      physical: true,
      ...target(label),
    }),
  setPhysicalSize: (size: Size, label?: string) =>
    shell("window.set_size", {
      width: size.width,
      height: size.height,
      physical: true,
      ...target(label),
    }),
  outerPosition: (label?: string) => shell("window.outer_position", target(label)),
  outerSize: (label?: string) => shell("window.outer_size", target(label)),
  innerPosition: (label?: string) => shell("window.inner_position", target(label)),
  innerSize: (label?: string) => shell("window.inner_size", target(label)),
  scaleFactor: (label?: string) => shell("window.scale_factor", target(label)),
  currentMonitor: (label?: string) => shell("window.current_monitor", target(label)),
  startDragging: (label?: string) => shell("window.start_dragging", target(label)),
  center: (label?: string) => shell("window.center", target(label)),
};

export const dialog = {
  /** The chosen path, or null when the user cancels. */
  save: (options: SaveDialogOptions = {}) => shell("dialog.save", { ...options }),
};

export const clipboard = {
  writeText: (text: string) => shell("clipboard.write_text", { text }),
  readText: () => shell("clipboard.read_text"),
  readFilePaths: () => shell("clipboard.read_file_paths"),
};

export const app = {
  info: () => shell("app.info"),
  restart: () => shell("app.restart"),
};

export type UpdaterStatus = "PENDING" | "DOWNLOADED" | "DONE" | "UPTODATE" | "ERROR";

export interface UpdaterStatusPayload {
  status: UpdaterStatus;
  error?: string;
}

export const UPDATER_STATUS_EVENT = "brivanta://updater-status";

export const updater = {
  check: () => shell("updater.check"),
  /** Progress arrives as UPDATER_STATUS_EVENT; see onStatus. */
  install: () => shell("updater.install"),
  onStatus: (handler: EventHandler<UpdaterStatusPayload>): Unlisten =>
    listen(UPDATER_STATUS_EVENT, handler),
};

/** File access, limited by the host to its own folders and the user's common ones. */
export const fs = {
  readTextFile: (path: string) => shell("fs.read_text_file", { path }),
  writeTextFile: (path: string, contents: string) =>
    shell("fs.write_text_file", { path, contents }),
  readFile: async (path: string): Promise<Uint8Array> =>
    toUint8Array(await shell("fs.read_file", { path })),
  writeFile: (path: string, data: Uint8Array) =>
    shell("fs.write_file", { path, base64: fromUint8Array(data) }),
  exists: (path: string) => shell("fs.exists", { path }),
  mkdir: (path: string, options: { recursive?: boolean } = {}) =>
    shell("fs.mkdir", { path, ...options }),
  remove: (path: string) => shell("fs.remove", { path }),
};

export const paths = {
  appDataDir: () => shell("path.app_data_dir"),
  appLocalDataDir: () => shell("path.app_local_data_dir"),
  downloadDir: () => shell("path.download_dir"),
  desktopDir: () => shell("path.desktop_dir"),
  documentDir: () => shell("path.document_dir"),
  pictureDir: () => shell("path.picture_dir"),
};

/** Opens an address (web, mailto:, tel:) with the user's default program. */
export function shellOpen(target: string): Promise<null> {
  return shell("shell.open", { target });
}
