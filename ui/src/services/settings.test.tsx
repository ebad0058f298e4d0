import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../host/fake";
import { isFeatureOn, loadAppState, saveAppState, useLocalSettings } from "./settings";

const FILE = "/home/user/.config/brivanta/settings/app-state.json";

describe("AppState in the host's data folder", () => {
  it("creates the folder and merges each write into the file, indented with 2 spaces", async () => {
    const fake = installFakeHost();
    await saveAppState({ lastActiveSiteId: "s1", theme: "light" });
    await saveAppState({ lastLibraryId: "d1", theme: "dark" });

    expect(fake.readText(FILE)).toBe(
      JSON.stringify({ lastActiveSiteId: "s1", theme: "dark", lastLibraryId: "d1" }, null, 2),
    );
    await expect(loadAppState()).resolves.toEqual({
      lastActiveSiteId: "s1",
      theme: "dark",
      lastLibraryId: "d1",
    });
  });

  it("lets writes of this window follow one another, so none loses another's fields", async () => {
    const fake = installFakeHost();
    await Promise.all([
      saveAppState({ lastActiveSiteId: "s1" }),
      saveAppState({ lastLibraryId: "d1" }),
      saveAppState({ sidebarCollapsed: true }),
    ]);
    expect(JSON.parse(fake.readText(FILE) ?? "")).toEqual({
      lastActiveSiteId: "s1",
      lastLibraryId: "d1",
      sidebarCollapsed: true,
    });
  });

  it("keeps fields written by the other window and fields it does not know", async () => {
    const fake = installFakeHost();
    fake.seedFile(FILE, JSON.stringify({ sidebarCollapsed: true, futureField: 3 }));
    await saveAppState({ searchScope: "library" });
    expect(JSON.parse(fake.readText(FILE) ?? "")).toEqual({
      sidebarCollapsed: true,
      futureField: 3,
      searchScope: "library",
    });
  });

  it("replaces a corrupt file by one holding only the next write's fields", async () => {
    const fake = installFakeHost();
    fake.seedFile(FILE, "{not json");
    await expect(loadAppState()).resolves.toBeNull();
    expect(fake.callsOf("debug_log")[0]?.args.message).toMatch(/^Failed to load local state:/);

    await saveAppState({ language: "en" });
    expect(JSON.parse(fake.readText(FILE) ?? "")).toEqual({ language: "en" });
  });

  it.each([
    ["a missing file", null],
    ["a blank file", "  \n"],
  ])("reads %s as null", async (_case, contents) => {
    const fake = installFakeHost();
    if (contents !== null) fake.seedFile(FILE, contents);
    await expect(loadAppState()).resolves.toBeNull();
  });

  it("keeps only known fields of the right type", async () => {
    const fake = installFakeHost();
    fake.seedFile(
      FILE,
      JSON.stringify({ theme: "blue", sidebarCollapsed: "yes", lastSearchQuery: "ata", x: 1 }),
    );
    await expect(loadAppState()).resolves.toEqual({ lastSearchQuery: "ata" });
  });

  it("logs a failed write and goes on", async () => {
    const fake = installFakeHost();
    fake.seedFile(`${FILE}/x`, "");
    await expect(saveAppState({ theme: "dark" })).resolves.toBeUndefined();
    expect(fake.callsOf("debug_log").at(-1)?.args.message).toMatch(/^Failed to save local state:/);
  });

  it("is not there outside the desktop host", async () => {
    await expect(loadAppState()).resolves.toBeNull();
    await expect(saveAppState({ theme: "dark" })).resolves.toBeUndefined();
  });
});

describe("useLocalSettings", () => {
  it("writes each choice back at start, replacing unrecognised values", () => {
    window.localStorage.setItem("brivanta.theme", "blue");
    window.localStorage.setItem("brivanta.defaultViewMode", "tiles");
    renderHook(() => useLocalSettings());
    expect(window.localStorage.getItem("brivanta.theme")).toBe("dark");
    expect(window.localStorage.getItem("brivanta.language")).toBe("pt");
    expect(window.localStorage.getItem("brivanta.openPreference")).toBe("app");
    expect(window.localStorage.getItem("brivanta.defaultViewMode")).toBe("list");
  });

  it("turning close to tray off takes the Office button along and stores both", () => {
    const { result } = renderHook(() => useLocalSettings());
    act(() => {
      result.current.setCloseToTray(false);
    });
    expect(result.current).toMatchObject({ closeToTray: false, officeButton: false });
    expect(window.localStorage.getItem("brivanta.closeToTray")).toBe("false");
    expect(window.localStorage.getItem("brivanta.office.addButton")).toBe("false");
    act(() => {
      result.current.setOfficeButton(true);
    });
    expect(result.current.officeButton).toBe(false);
  });

  it("sends the WebDAV switch to the host and writes the user's choices to AppState", async () => {
    const fake = installFakeHost();
    const { result } = renderHook(() => useLocalSettings());
    act(() => {
      result.current.setWebdavEnabled(true);
      result.current.setTheme("light");
    });
    expect(window.localStorage.getItem("brivanta.webdavEnabled")).toBe("true");
    expect(fake.callsOf("webdav_set_enabled")[0]?.args).toEqual({ enabled: true });
    await vi.waitFor(() => {
      expect(JSON.parse(fake.readText(FILE) ?? "{}")).toEqual({ theme: "light" });
    });
    expect(window.localStorage.getItem("brivanta.theme")).toBe("light");

    act(() => {
      result.current.applyAppState({ language: "en" });
    });
    expect(result.current.language).toBe("en");
    expect(JSON.parse(fake.readText(FILE) ?? "{}")).toEqual({ theme: "light" });
  });
});

describe("isFeatureOn", () => {
  it("reads the user toggles from local storage", () => {
    expect(isFeatureOn("ORDEM_FAVORITOS")).toBe(true);
    window.localStorage.setItem("brivanta.beta.feature.ORDEM_FAVORITOS", "false");
    expect(isFeatureOn("ORDEM_FAVORITOS")).toBe(false);
    window.localStorage.setItem("brivanta.beta.feature.OFFICE_LOCKDOWN", "true");
    expect(isFeatureOn("OFFICE_LOCKDOWN")).toBe(false);
  });
});
