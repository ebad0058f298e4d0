// AppState: the small JSON file "settings/app-state.json" in the shell's
// per-application data folder, shared by both windows. Each write reads the
// file anew and merges into it.
import { errorText } from "./text";
import { isRecord } from "./json";

export const APP_STATE_FILE = "settings/app-state.json";

export interface AppState {
  lastActiveSiteId?: string;
  lastActiveSiteName?: string;
  lastActiveSiteUrl?: string;
  lastLibraryId?: string;
  theme?: "dark" | "light";
  language?: "pt" | "en";
  openPreference?: "app" | "web";
  defaultViewMode?: "list" | "grid";
  sidebarCollapsed?: boolean;
  searchScope?: string;
  filterType?: string;
  lastSearchQuery?: string;
}

/** The file access AppState needs (the host's file facility, scoped to its folders). */
export interface AppStateFiles {
  dataDir(): Promise<string>;
  exists(path: string): Promise<boolean>;
  readText(path: string): Promise<string>;
  writeText(path: string, contents: string): Promise<unknown>;
  mkdirAll(path: string): Promise<unknown>;
}

type Log = (message: string, error?: unknown) => void;

const TEXT_FIELDS = [
  "lastActiveSiteId",
  "lastActiveSiteName",
  "lastActiveSiteUrl",
  "lastLibraryId",
  "searchScope",
  "filterType",
  "lastSearchQuery",
] as const;

/** Only the known fields, each of its own type. */
export function readAppState(value: Readonly<Record<string, unknown>>): AppState {
  const state: AppState = {};
  for (const key of TEXT_FIELDS) {
    const field = value[key];
    if (typeof field === "string") state[key] = field;
  }
  if (value.theme === "dark" || value.theme === "light") state.theme = value.theme;
  if (value.language === "pt" || value.language === "en") state.language = value.language;
  if (value.openPreference === "app" || value.openPreference === "web") {
    state.openPreference = value.openPreference;
  }
  if (value.defaultViewMode === "list" || value.defaultViewMode === "grid") {
    state.defaultViewMode = value.defaultViewMode;
  }
  if (typeof value.sidebarCollapsed === "boolean") state.sidebarCollapsed = value.sidebarCollapsed;
  return state;
}

async function filePaths(files: AppStateFiles): Promise<{ folder: string; file: string }> {
  const dir = (await files.dataDir()).replace(/\/+$/, "");
  return { folder: `${dir}/settings`, file: `${dir}/${APP_STATE_FILE}` };
}

export async function loadAppState(files: AppStateFiles, log: Log): Promise<AppState | null> {
  try {
    const { file } = await filePaths(files);
    if (!(await files.exists(file))) return null;
    const contents = await files.readText(file);
    if (contents.trim() === "") return null;
    const parsed = JSON.parse(contents) as unknown;
    if (!isRecord(parsed)) throw new Error("app-state.json does not hold an object");
    return readAppState(parsed);
  } catch (error) {
    log(`Failed to load local state: ${errorText(error)}`, error);
    return null;
  }
}

export async function saveAppState(
  files: AppStateFiles,
  partial: AppState,
  log: Log,
): Promise<void> {
  try {
    const { folder, file } = await filePaths(files);
    let current: Record<string, unknown> = {};
    if (await files.exists(file)) {
      try {
        const parsed = JSON.parse(await files.readText(file)) as unknown;
        if (isRecord(parsed)) current = { ...parsed };
      } catch {
        current = {};
      }
    }
    await files.mkdirAll(folder);
    await files.writeText(file, JSON.stringify({ ...current, ...partial }, null, 2));
  } catch (error) {
    log(`Failed to save local state: ${errorText(error)}`, error);
  }
}
