import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pushTrayAndOffice, pushWebDavDrives, startWebDavSession, type Invoke } from "./hostSync";

function recorder(failing: readonly string[] = []) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const invoke: Invoke = (command, args) => {
    calls.push([command, args]);
    return failing.includes(command) ? Promise.reject(new Error("nope")) : Promise.resolve(null);
  };
  return { calls, invoke };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("pushTrayAndOffice", () => {
  it.each([
    [
      "defaults",
      { closeToTray: true, officeButton: true, officeLockdown: false },
      [true, { addButton: true, interceptSave: false, lockdown: false }, true],
    ],
    [
      "close to tray off",
      { closeToTray: false, officeButton: true, officeLockdown: false },
      [false, { addButton: false, interceptSave: false, lockdown: false }, false],
    ],
    [
      "Office button off",
      { closeToTray: true, officeButton: false, officeLockdown: false },
      [true, { addButton: false, interceptSave: false, lockdown: false }, false],
    ],
    [
      "lockdown, whatever the user chose",
      { closeToTray: false, officeButton: false, officeLockdown: true },
      [true, { addButton: false, interceptSave: false, lockdown: true }, true],
    ],
  ] as const)("%s", (_case, settings, [tray, config, active]) => {
    const { calls, invoke } = recorder(["set_office_config"]);
    pushTrayAndOffice(invoke, settings);
    expect(calls).toEqual([
      ["set_close_to_tray", { enabled: tray }],
      ["set_office_config", config],
      ["office_set_registration", { active }],
    ]);
  });
});

describe("pushWebDavDrives", () => {
  it("sends the libraries in order with their slugs, and nothing for an empty list", () => {
    const { calls, invoke } = recorder();
    pushWebDavDrives(invoke, []);
    pushWebDavDrives(invoke, [
      { id: "b!1", name: "Documentos Ágeis" },
      { id: "b!abcdefghij", name: "---" },
      { id: "b!3", name: "Documentos ágeis" },
    ]);
    expect(calls).toEqual([
      [
        "webdav_set_drives",
        {
          drives: [
            { slug: "documentos-ageis", display_name: "Documentos Ágeis", drive_id: "b!1" },
            { slug: "drive-cdefghij", display_name: "---", drive_id: "b!abcdefghij" },
            { slug: "documentos-ageis", display_name: "Documentos ágeis", drive_id: "b!3" },
          ],
        },
      ],
    ]);
  });
});

describe("startWebDavSession", () => {
  it("sends the switch and a token at once and every 30 minutes: twice in 50 minutes", async () => {
    const { calls, invoke } = recorder();
    let n = 0;
    const stop = startWebDavSession(invoke, () => Promise.resolve(`t${++n}`), true);
    await vi.advanceTimersByTimeAsync(50 * 60_000);
    stop();
    expect(calls).toEqual([
      ["webdav_set_enabled", { enabled: true }],
      ["webdav_set_token", { token: "t1" }],
      ["webdav_set_token", { token: "t2" }],
    ]);
  });

  it("skips a turn whose token fetch fails, and drops a token that arrives after the stop", async () => {
    const { calls, invoke } = recorder();
    let release: (token: string) => void = () => undefined;
    const tokens = [
      () => Promise.reject(new Error("offline")),
      () =>
        new Promise<string>((resolve) => {
          release = resolve;
        }),
    ];
    const stop = startWebDavSession(
      invoke,
      () => (tokens.shift() ?? (() => Promise.resolve("x")))(),
      false,
    );
    await vi.advanceTimersByTimeAsync(30 * 60_000);
    stop();
    release("late");
    await vi.advanceTimersByTimeAsync(60 * 60_000);
    expect(calls).toEqual([["webdav_set_enabled", { enabled: false }]]);
  });
});
