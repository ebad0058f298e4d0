import { describe, expect, it } from "vitest";
import {
  driveSlug,
  isFeatureOn,
  readLocalSettings,
  withCloseToTray,
  withOfficeButton,
  type FeatureName,
} from "./settings";
import { memoryStore } from "./storage";

describe("driveSlug", () => {
  it.each([
    ["Documentos Ágeis", "b!x", "documentos-ageis"],
    ["Shared Documents", "b!x", "shared-documents"],
    ["  Relatórios 2024 (Q1)!  ", "b!x", "relatorios-2024-q1"],
    ["Ção_e--Ñ", "b!x", "cao-e-n"],
    ["---", "b!BCZxLHATl0Sh9UJlc_2oCs", "drive-Jlc_2oCs"],
    ["Документы", "b!0123456789", "drive-23456789"],
    ["文档", "short", "drive-short"],
  ])("%j with id %j → %j", (name, id, slug) => {
    expect(driveSlug(name, id)).toBe(slug);
  });
});

describe("isFeatureOn", () => {
  it.each<[FeatureName, string | null, boolean, boolean]>([
    ["AUTO_OPEN_ON_HOVER", null, false, true],
    ["AUTO_OPEN_ON_HOVER", "false", false, false],
    ["ORDEM_FAVORITOS", "true", false, true],
    ["ORDEM_FAVORITOS", "TRUE", false, false],
    ["SUGERIR_PASTA_ORIGEM", "", false, false],
    ["EXTERNAL_SHARING", "false", false, true],
    ["OFFICE_LOCKDOWN", "true", false, false],
    ["OFFICE_LOCKDOWN", null, true, true],
  ])("%s stored as %j (deployment lockdown %s) → %s", (name, stored, lockdown, on) => {
    const storage = memoryStore(
      stored === null ? {} : { [`brivanta.beta.feature.${name}`]: stored },
    );
    expect(isFeatureOn(name, storage, lockdown)).toBe(on);
  });
});

describe("readLocalSettings", () => {
  it("gives the defaults for an empty storage", () => {
    expect(readLocalSettings(memoryStore())).toEqual({
      theme: "dark",
      language: "pt",
      openPreference: "app",
      defaultViewMode: "list",
      webdavEnabled: false,
      closeToTray: true,
      officeButton: true,
    });
  });

  it.each([
    ["brivanta.theme", "blue", { theme: "dark" }],
    ["brivanta.theme", "light", { theme: "light" }],
    ["brivanta.language", "en", { language: "en" }],
    ["brivanta.language", "es", { language: "pt" }],
    ["brivanta.openPreference", "web", { openPreference: "web" }],
    ["brivanta.defaultViewMode", "tiles", { defaultViewMode: "list" }],
    ["brivanta.defaultViewMode", "grid", { defaultViewMode: "grid" }],
    ["brivanta.webdavEnabled", "yes", { webdavEnabled: false }],
    ["brivanta.webdavEnabled", "true", { webdavEnabled: true }],
    ["brivanta.closeToTray", "0", { closeToTray: true }],
    ["brivanta.closeToTray", "false", { closeToTray: false }],
    ["brivanta.office.addButton", "false", { officeButton: false }],
  ])("%s = %j reads as %o", (key, value, expected) => {
    expect(readLocalSettings(memoryStore({ [key]: value }))).toMatchObject(expected);
  });

  it("lets the Office button be on only while close to tray is on", () => {
    const start = readLocalSettings(memoryStore());
    const off = withCloseToTray(start, false);
    expect(off).toMatchObject({ closeToTray: false, officeButton: false });
    expect(withOfficeButton(off, true).officeButton).toBe(false);
    const back = withCloseToTray(off, true);
    expect(back.officeButton).toBe(false);
    expect(withOfficeButton(back, true).officeButton).toBe(true);
  });
});
