// Every command of the host's table and every shell facility, declared once:
// name → arguments → result. `invoke`, the shell wrappers and the fake host are
// all typed by these maps, so a name or an argument the host does not know is
// a type error wherever it is written.

/** A call without arguments. */
export type NoArgs = Record<string, never>;

// ---- records of the command table -----------------------------------------

/** What sign-in and refresh answer. */
export type AuthResult = {
  access_token: string;
  expires_in: number;
  username: string;
};

export type CursorPosition = { x: number; y: number };

export type FavoriteEntry = { id: string; title: string; url: string };
export type FavoriteInput = { id: string; title: string; url: string };
export type LibraryInfo = { id: string; name: string };
export type ItemInfo = { id: string; name: string; is_folder: boolean };

export type UploadResponse = { success: boolean; message: string };
export type ConflictBehavior = "fail" | "replace" | "rename";

export type LocalFolderFile = { relativePath: string; absolutePath: string; size: number };
export type LocalFolderTree = {
  rootName: string;
  dirs: string[];
  files: LocalFolderFile[];
  totalFiles: number;
  totalBytes: number;
  skipped: string[];
};

/** One drive item handed to the zip upload or the export. */
export type DriveItemRef = { driveId: string; itemId: string; fileName: string };
export type ZipUploadResult = { zip_name: string };
export type ExternalUploadMode = "separate" | "zip";
export type PrepareExternalUploadResult = {
  copied_path: string;
  export_dir: string;
  exported_count: number;
  used_zip: boolean;
  copied_only_last_path: boolean;
};

export type DownloadToPathResult = { path: string; size_bytes: number | null };

export type PreparedDragCacheFile = {
  cache_id: string;
  path: string;
  file_name: string;
  expires_at_ms: number;
  size_bytes: number | null;
};

/** One library of the WebDAV drive. */
export type WebDavDrive = { slug: string; display_name: string; drive_id: string };

export type OfficeSaveAction = "saveas" | "cancel";

interface Command<A, R> {
  args: A;
  result: R;
}

/** The host's command table. Commands that answer nothing answer null. */
export interface HostCommands {
  debug_log: Command<{ message: string }, string>;
  debug_get_log: Command<NoArgs, string>;
  debug_open_log: Command<NoArgs, string>;
  set_close_to_tray: Command<{ enabled: boolean }, null>;
  get_cursor_position: Command<NoArgs, CursorPosition | null>;
  get_cursor_position_client: Command<NoArgs, CursorPosition | null>;
  webdav_get_port: Command<NoArgs, number>;
  reveal_in_file_manager: Command<{ path: string }, null>;
  open_path_in_default_app: Command<{ path: string }, null>;
  webdav_mount: Command<NoArgs, null>;
  webdav_unmount: Command<NoArgs, null>;
  webdav_set_enabled: Command<{ enabled: boolean }, null>;
  start_native_drag: Command<{ paths: string[] }, null>;
  set_office_config: Command<
    { addButton: boolean; interceptSave: boolean; lockdown: boolean },
    null
  >;
  office_set_registration: Command<{ active: boolean }, null>;
  list_favorites: Command<NoArgs, FavoriteEntry[]>;
  upsert_favorite: Command<{ favorite: FavoriteInput }, null>;
  delete_favorite: Command<{ id: string }, null>;
  list_libraries: Command<NoArgs, LibraryInfo[]>;
  list_items: Command<{ libraryId: string; folderId?: string | null }, ItemInfo[]>;
  perform_login: Command<
    {
      clientId: string;
      authority: string;
      scopes: string[];
      useSystemBrowser?: boolean | null;
      loginHint?: string | null;
    },
    AuthResult
  >;
  auth_try_refresh: Command<{ clientId: string; authority: string; scopes: string[] }, AuthResult>;
  auth_cancel_login: Command<NoArgs, null>;
  auth_get_saved_username: Command<NoArgs, string | null>;
  auth_clear_saved_session: Command<NoArgs, null>;
  login_sso_disponivel: Command<NoArgs, boolean>;
  health_check: Command<NoArgs, string>;
  upload_file_to_sharepoint: Command<
    {
      token: string;
      filePath: string;
      driveId: string;
      parentId: string;
      batchId?: string | null;
      totalFiles?: number | null;
      fileIndex?: number | null;
      conflictBehavior?: ConflictBehavior | null;
      /** The item's name in the library when it is not the local file's own. */
      targetName?: string | null;
    },
    UploadResponse
  >;
  upload_file_stub: Command<NoArgs, string>;
  list_local_folder_tree: Command<{ folderPath: string }, LocalFolderTree>;
  zip_and_upload_to_sharepoint: Command<
    { token: string; items: DriveItemRef[]; driveId: string; parentId: string; zipName: string },
    ZipUploadResult
  >;
  prepare_external_upload: Command<
    { token: string; items: DriveItemRef[]; mode: ExternalUploadMode },
    PrepareExternalUploadResult
  >;
  cleanup_exports: Command<NoArgs, number>;
  clear_exports_now: Command<NoArgs, number>;
  download_url_to_path: Command<{ url: string; filePath: string }, DownloadToPathResult>;
  prepare_drag_cache_file: Command<
    {
      token: string;
      driveId: string;
      itemId: string;
      fileName: string;
      ttlSeconds?: number | null;
    },
    PreparedDragCacheFile
  >;
  cleanup_drag_cache: Command<NoArgs, number>;
  webdav_set_token: Command<{ token: string }, null>;
  webdav_set_drives: Command<{ drives: WebDavDrive[] }, null>;
  /** The payload of "office://save-request" for the newest waiting request, or null. */
  office_save_pending: Command<
    NoArgs,
    { id: number; app: string; fileName: string; fullName: string } | null
  >;
  office_save_result: Command<
    {
      id: number;
      action: OfficeSaveAction;
      slug?: string | null;
      folder?: string | null;
      fileName?: string | null;
    },
    null
  >;
}

export type CommandName = keyof HostCommands;
export type CommandArgs<K extends CommandName> = HostCommands[K]["args"];
export type CommandResult<K extends CommandName> = HostCommands[K]["result"];

// ---- the shell's facilities -----------------------------------------------

export type Position = { x: number; y: number };
export type Size = { width: number; height: number };
/** A monitor's area in physical pixels, with its scale factor. */
export type Monitor = { x: number; y: number; width: number; height: number; scaleFactor: number };
export type DialogFilter = { name: string; extensions: string[] };
export type SaveDialogOptions = { defaultPath?: string; filters?: DialogFilter[] };
export type AppInfo = { name: string; version: string };
export type UpdateCheck = {
  available: boolean;
  version?: string;
  notes?: string;
  pubDate?: string;
};

/** The HTTP facility's reply; the body travels as base64. */
export type WireResponse = { status: number; headers: Record<string, string>; bodyBase64: string };
export type WireRequest = {
  url: string;
  method: string;
  headers: Record<string, string>;
  bodyBase64?: string;
};

/** Without a label, a window operation acts on the calling window. */
type OnWindow = { label?: string };
type InPhysicalPixels = { physical?: boolean };

/** The shell's built-in facilities (calls of kind "shell"). */
export interface ShellFacilities {
  "window.show": Command<OnWindow, null>;
  "window.hide": Command<OnWindow, null>;
  "window.focus": Command<OnWindow, null>;
  "window.minimize": Command<OnWindow, null>;
  "window.unminimize": Command<OnWindow, null>;
  "window.is_visible": Command<OnWindow, boolean>;
  /** Logical pixels, or physical ones with `physical` true. */
  "window.set_position": Command<OnWindow & Position & InPhysicalPixels, null>;
  "window.set_size": Command<OnWindow & Size & InPhysicalPixels, null>;
  "window.inner_position": Command<OnWindow, Position>;
  "window.inner_size": Command<OnWindow, Size>;
  /** The whole window with its frame, physical pixels; null when the desktop does not say. */
  "window.outer_position": Command<OnWindow, Position | null>;
  "window.outer_size": Command<OnWindow, Size | null>;
  "window.scale_factor": Command<OnWindow, number>;
  "window.current_monitor": Command<OnWindow, Monitor | null>;
  "window.start_dragging": Command<OnWindow, null>;
  "window.center": Command<OnWindow, null>;
  "dialog.save": Command<SaveDialogOptions, string | null>;
  "clipboard.write_text": Command<{ text: string }, null>;
  "clipboard.read_text": Command<NoArgs, string>;
  /**
   * The files a file manager copied, granted to the page as dropped files are; the entries the
   * host's grant rules refused (the home folder, its hidden files, another computer's files…),
   * each with the reason.
   */
  "clipboard.read_file_paths": Command<
    NoArgs,
    { paths: string[]; refused: { path: string; reason: string }[] }
  >;
  /** The event names this page listens for; the host sends the page no others. */
  "event.listening": Command<{ names: string[] }, null>;
  "app.info": Command<NoArgs, AppInfo>;
  "app.restart": Command<NoArgs, null>;
  "updater.check": Command<NoArgs, UpdateCheck>;
  "updater.install": Command<NoArgs, null>;
  "fs.read_text_file": Command<{ path: string }, string>;
  "fs.write_text_file": Command<{ path: string; contents: string }, null>;
  "fs.read_file": Command<{ path: string }, string>;
  "fs.write_file": Command<{ path: string; base64: string }, null>;
  "fs.exists": Command<{ path: string }, boolean>;
  "fs.mkdir": Command<{ path: string; recursive?: boolean }, null>;
  "fs.remove": Command<{ path: string }, null>;
  "path.app_data_dir": Command<NoArgs, string>;
  "path.app_local_data_dir": Command<NoArgs, string>;
  "path.download_dir": Command<NoArgs, string>;
  "path.desktop_dir": Command<NoArgs, string>;
  "path.document_dir": Command<NoArgs, string>;
  "path.picture_dir": Command<NoArgs, string>;
  "http.fetch": Command<WireRequest, WireResponse>;
  "shell.open": Command<{ target: string }, null>;
}

export type FacilityName = keyof ShellFacilities;
export type FacilityArgs<K extends FacilityName> = ShellFacilities[K]["args"];
export type FacilityResult<K extends FacilityName> = ShellFacilities[K]["result"];

/**
 * The argument list of a call: commands without required arguments may leave
 * the object out.
 */
export type ArgsOf<A> = A extends NoArgs ? [args?: A] : object extends A ? [args?: A] : [args: A];

/**
 * A command caller whose replies are read by the caller itself (pure logic that
 * receives `invoke` as an argument checks the reply's shape on its own).
 */
export type InvokeCommand = <K extends CommandName>(
  command: K,
  args?: CommandArgs<K>,
) => Promise<unknown>;
