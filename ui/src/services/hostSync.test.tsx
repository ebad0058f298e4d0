import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../host/fake";
import { TestSession } from "../test/session";
import { BrivantaAuthProvider } from "./auth";
import { useTrayAndOfficeSync, useWebDavDrives, useWebDavSession } from "./hostSync";

const SYNC_COMMANDS = [
  "set_close_to_tray",
  "set_office_config",
  "office_set_registration",
] as const;

function answerAll(fake: ReturnType<typeof installFakeHost>) {
  for (const command of [
    ...SYNC_COMMANDS,
    "webdav_set_enabled",
    "webdav_set_token",
    "webdav_set_drives",
  ] as const) {
    fake.handle(command, () => null);
  }
}

afterEach(() => {
  vi.useRealTimers();
});

describe("useTrayAndOfficeSync", () => {
  it("pushes at start and on every change from the main window", () => {
    const fake = installFakeHost({ label: "main" });
    answerAll(fake);
    const { rerender } = renderHook(
      ({ tray, button }) => {
        useTrayAndOfficeSync(tray, button);
      },
      { initialProps: { tray: true, button: true } },
    );
    rerender({ tray: false, button: false });

    expect(fake.calls.map((c) => [c.name, c.args])).toEqual([
      ["set_close_to_tray", { enabled: true }],
      ["set_office_config", { addButton: true, interceptSave: false, lockdown: false }],
      ["office_set_registration", { active: true }],
      ["set_close_to_tray", { enabled: false }],
      ["set_office_config", { addButton: false, interceptSave: false, lockdown: false }],
      ["office_set_registration", { active: false }],
    ]);
  });

  it("sends nothing from the office-save window, nor outside the host", () => {
    const fake = installFakeHost({ label: "office-save" });
    renderHook(() => {
      useTrayAndOfficeSync(true, true);
    });
    expect(fake.calls).toEqual([]);
  });
});

describe("useWebDavSession", () => {
  it("pushes the switch and the token from sign-in, every 30 minutes, until sign-out", async () => {
    vi.useFakeTimers();
    const fake = installFakeHost();
    answerAll(fake);
    window.localStorage.setItem("brivanta.webdavEnabled", "true");
    const session = new TestSession(false);
    const wrapper = ({ children }: { children: ReactNode }) => (
      <BrivantaAuthProvider engine={session}>{children}</BrivantaAuthProvider>
    );
    renderHook(
      () => {
        useWebDavSession();
      },
      { wrapper },
    );
    expect(fake.calls).toEqual([]);

    act(() => {
      session.signIn();
    });
    await act(() => vi.advanceTimersByTimeAsync(50 * 60_000));
    act(() => {
      session.signOut();
    });
    await act(() => vi.advanceTimersByTimeAsync(60 * 60_000));

    expect(fake.calls.map((c) => [c.name, c.args])).toEqual([
      ["webdav_set_enabled", { enabled: true }],
      ["webdav_set_token", { token: "token-1" }],
      ["webdav_set_token", { token: "token-2" }],
    ]);
  });
});

describe("useWebDavDrives", () => {
  it("sends the list when its content changes and it is not empty", () => {
    const fake = installFakeHost();
    answerAll(fake);
    const { rerender } = renderHook(
      ({ libraries }) => {
        useWebDavDrives(libraries);
      },
      { initialProps: { libraries: [] as { id: string; name: string }[] } },
    );
    rerender({ libraries: [{ id: "b!1", name: "Shared Documents" }] });
    rerender({ libraries: [{ id: "b!1", name: "Shared Documents" }] });
    rerender({ libraries: [{ id: "b!2", name: "Contratos" }] });

    expect(fake.callsOf("webdav_set_drives").map((c) => c.args)).toEqual([
      { drives: [{ slug: "shared-documents", display_name: "Shared Documents", drive_id: "b!1" }] },
      { drives: [{ slug: "contratos", display_name: "Contratos", drive_id: "b!2" }] },
    ]);
  });
});
