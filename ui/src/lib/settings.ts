// The interface's settings in local storage, the feature switches and the
// drive slug rule.
import { readKey, type KeyValueStore } from "./storage";

export const SETTING_KEYS = {
  theme: "brivanta.theme",
  language: "brivanta.language",
  openPreference: "brivanta.openPreference",
  defaultViewMode: "brivanta.defaultViewMode",
  webdavEnabled: "brivanta.webdavEnabled",
  closeToTray: "brivanta.closeToTray",
  officeButton: "brivanta.office.addButton",
} as const;

export type Theme = "dark" | "light";
export type Language = "pt" | "en";
export type OpenPreference = "app" | "web";
export type ViewMode = "list" | "grid";

export interface LocalSettings {
  theme: Theme;
  language: Language;
  openPreference: OpenPreference;
  defaultViewMode: ViewMode;
  webdavEnabled: boolean;
  closeToTray: boolean;
  officeButton: boolean;
}

function choice<T extends string>(value: string | null, allowed: readonly T[], fallback: T): T {
  return allowed.find((option) => option === value) ?? fallback;
}

/** Every setting as stored, each unrecognised value taking its default. */
export function readLocalSettings(storage: KeyValueStore): LocalSettings {
  const get = (key: string) => readKey(storage, key);
  return {
    theme: choice(get(SETTING_KEYS.theme), ["dark", "light"], "dark"),
    language: choice(get(SETTING_KEYS.language), ["pt", "en"], "pt"),
    openPreference: choice(get(SETTING_KEYS.openPreference), ["app", "web"], "app"),
    defaultViewMode: choice(get(SETTING_KEYS.defaultViewMode), ["list", "grid"], "list"),
    // Off unless switched on, and the two below on unless switched off.
    webdavEnabled: get(SETTING_KEYS.webdavEnabled) === "true",
    closeToTray: get(SETTING_KEYS.closeToTray) !== "false",
    officeButton: get(SETTING_KEYS.officeButton) !== "false",
  };
}

/** Close to tray off takes the Office button with it; the button needs close to tray. */
export function withCloseToTray(settings: LocalSettings, on: boolean): LocalSettings {
  return { ...settings, closeToTray: on, officeButton: on ? settings.officeButton : false };
}

export function withOfficeButton(settings: LocalSettings, on: boolean): LocalSettings {
  return { ...settings, officeButton: on && settings.closeToTray };
}

export const USER_FEATURES = [
  "AUTO_OPEN_ON_HOVER",
  "ORDEM_FAVORITOS",
  "SUGERIR_PASTA_ORIGEM",
] as const;
export type UserFeature = (typeof USER_FEATURES)[number];
export type FeatureName = UserFeature | "EXTERNAL_SHARING" | "OFFICE_LOCKDOWN";

const USER_FEATURE_DEFAULTS: Record<UserFeature, boolean> = {
  AUTO_OPEN_ON_HOVER: true,
  ORDEM_FAVORITOS: true,
  SUGERIR_PASTA_ORIGEM: true,
};

export function featureKey(name: UserFeature): string {
  return `brivanta.beta.feature.${name}`;
}

/**
 * A user toggle reads its key ("true" on, any other value off, none its
 * default); EXTERNAL_SHARING is always on; OFFICE_LOCKDOWN comes from the
 * deployment, never from storage.
 */
export function isFeatureOn(
  name: FeatureName,
  storage: KeyValueStore,
  officeLockdown: boolean,
): boolean {
  if (name === "EXTERNAL_SHARING") return true;
  if (name === "OFFICE_LOCKDOWN") return officeLockdown;
  const stored = readKey(storage, featureKey(name));
  return stored === null ? USER_FEATURE_DEFAULTS[name] : stored === "true";
}

/** The library's path segment in WebDAV paths and Office save targets. */
export function driveSlug(name: string, id: string): string {
  const slug = name
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
  return slug === "" ? `drive-${id.slice(-8)}` : slug;
}
