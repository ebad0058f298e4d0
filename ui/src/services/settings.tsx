// The settings of this window: local storage, AppState through the host's
// file facility, and the feature switches.
import { createContext, use, useCallback, useEffect, useState, type ReactNode } from "react";
import { config } from "../config";
import { fs, isInsideHost, paths } from "../host";
import {
  loadAppState as loadFrom,
  saveAppState as saveTo,
  type AppState,
  type AppStateFiles,
} from "../lib/appState";
import {
  isFeatureOn as featureOn,
  readLocalSettings,
  SETTING_KEYS,
  withCloseToTray,
  withOfficeButton,
  type FeatureName,
  type Language,
  type LocalSettings,
  type OpenPreference,
  type Theme,
  type ViewMode,
} from "../lib/settings";
import { writeKey } from "../lib/storage";
import { pushWebDavEnabled } from "../lib/hostSync";
import { commandCaller } from "../host";
import { logFailure } from "./log";

const hostFiles: AppStateFiles = {
  dataDir: () => paths.appDataDir(),
  exists: (path) => fs.exists(path),
  readText: (path) => fs.readTextFile(path),
  writeText: (path, contents) => fs.writeTextFile(path, contents),
  mkdirAll: (path) => fs.mkdir(path, { recursive: true }),
};

/** The AppState file, or null (also outside the desktop host, which has no such file). */
export function loadAppState(): Promise<AppState | null> {
  if (!isInsideHost()) return Promise.resolve(null);
  return loadFrom(hostFiles, logFailure);
}

// Each write reads the file, merges and writes it back; two at once would both
// read the old file and the later one would drop the earlier one's fields. So
// the writes of this window wait for one another.
let lastWrite: Promise<void> = Promise.resolve();

/** Merges the fields into the AppState file; failures are logged only. */
export function saveAppState(partial: AppState): Promise<void> {
  if (!isInsideHost()) return Promise.resolve();
  const write = lastWrite.then(() => saveTo(hostFiles, partial, logFailure));
  lastWrite = write;
  return write;
}

export function isFeatureOn(name: FeatureName): boolean {
  return featureOn(name, window.localStorage, config.officeLockdown);
}

export interface LocalSettingsValue extends LocalSettings {
  /** The user's choices: each also goes into AppState. */
  setTheme: (theme: Theme) => void;
  setLanguage: (language: Language) => void;
  setOpenPreference: (preference: OpenPreference) => void;
  setDefaultViewMode: (mode: ViewMode) => void;
  setWebdavEnabled: (on: boolean) => void;
  setCloseToTray: (on: boolean) => void;
  setOfficeButton: (on: boolean) => void;
  /** Takes values restored from AppState, without writing AppState back. */
  applyAppState: (state: AppState) => void;
}

function writeBool(key: string, on: boolean): void {
  writeKey(window.localStorage, key, on ? "true" : "false");
}

export function useLocalSettings(): LocalSettingsValue {
  const [settings, setSettings] = useState<LocalSettings>(() =>
    readLocalSettings(window.localStorage),
  );
  const { theme, language, openPreference, defaultViewMode } = settings;

  // Written back at start and on every change, so an unrecognised value is replaced.
  useEffect(() => {
    writeKey(window.localStorage, SETTING_KEYS.theme, theme);
  }, [theme]);
  useEffect(() => {
    writeKey(window.localStorage, SETTING_KEYS.language, language);
  }, [language]);
  useEffect(() => {
    writeKey(window.localStorage, SETTING_KEYS.openPreference, openPreference);
  }, [openPreference]);
  useEffect(() => {
    writeKey(window.localStorage, SETTING_KEYS.defaultViewMode, defaultViewMode);
  }, [defaultViewMode]);

  const setTheme = useCallback((value: Theme) => {
    setSettings((s) => ({ ...s, theme: value }));
    void saveAppState({ theme: value });
  }, []);
  const setLanguage = useCallback((value: Language) => {
    setSettings((s) => ({ ...s, language: value }));
    void saveAppState({ language: value });
  }, []);
  const setOpenPreference = useCallback((value: OpenPreference) => {
    setSettings((s) => ({ ...s, openPreference: value }));
    void saveAppState({ openPreference: value });
  }, []);
  const setDefaultViewMode = useCallback((value: ViewMode) => {
    setSettings((s) => ({ ...s, defaultViewMode: value }));
    void saveAppState({ defaultViewMode: value });
  }, []);
  const setWebdavEnabled = useCallback((on: boolean) => {
    setSettings((s) => ({ ...s, webdavEnabled: on }));
    writeBool(SETTING_KEYS.webdavEnabled, on);
    if (isInsideHost()) pushWebDavEnabled(commandCaller, on);
  }, []);
  const setCloseToTray = useCallback(
    (on: boolean) => {
      const next = withCloseToTray(settings, on);
      setSettings(next);
      writeBool(SETTING_KEYS.closeToTray, next.closeToTray);
      writeBool(SETTING_KEYS.officeButton, next.officeButton);
    },
    [settings],
  );
  const setOfficeButton = useCallback(
    (on: boolean) => {
      const next = withOfficeButton(settings, on);
      setSettings(next);
      writeBool(SETTING_KEYS.officeButton, next.officeButton);
    },
    [settings],
  );
  const applyAppState = useCallback((state: AppState) => {
    setSettings((s) => ({
      ...s,
      ...(state.theme === undefined ? {} : { theme: state.theme }),
      ...(state.language === undefined ? {} : { language: state.language }),
      ...(state.openPreference === undefined ? {} : { openPreference: state.openPreference }),
      ...(state.defaultViewMode === undefined ? {} : { defaultViewMode: state.defaultViewMode }),
    }));
  }, []);

  return {
    ...settings,
    setTheme,
    setLanguage,
    setOpenPreference,
    setDefaultViewMode,
    setWebdavEnabled,
    setCloseToTray,
    setOfficeButton,
    applyAppState,
  };
}

/** The window's settings with their setters, and the feature switches. */
export interface SettingsValue extends LocalSettingsValue {
  isFeatureOn: (name: FeatureName) => boolean;
}

/** Holds the settings of the page; tests may provide a value of their own. */
export const SettingsContext = createContext<SettingsValue | null>(null);

export function SettingsProvider({ children }: { children: ReactNode }) {
  const settings = useLocalSettings();
  return <SettingsContext value={{ ...settings, isFeatureOn }}>{children}</SettingsContext>;
}

export function useSettings(): SettingsValue {
  const value = use(SettingsContext);
  if (value === null) throw new Error("useSettings deve ser usado dentro de SettingsProvider");
  return value;
}
