// The typed facilities and the fetch helper, run over the fake host: what a
// page test will lean on must behave like the host it stands in for.
import { describe, expect, it, vi } from "vitest";
import {
  app,
  appWindow,
  clipboard,
  currentWindowLabel,
  dialog,
  fs,
  HostError,
  hostFetch,
  invoke,
  isInsideHost,
  listen,
  paths,
  shellOpen,
  updater,
  type UpdaterStatusPayload,
} from ".";
import { installFakeHost } from "./fake";

async function hostErrorText(promise: Promise<unknown>): Promise<string> {
  const error: unknown = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  if (!(error instanceof HostError)) throw new Error(`expected a HostError, got ${String(error)}`);
  return error.text;
}

describe("commands", () => {
  it("answers registered commands with their arguments as JSON and records the calls", async () => {
    const fake = installFakeHost({ label: "office-save" });
    // A reply goes through JSON, as it does on the real bridge: a date arrives as text.
    fake.handle("list_items", (args) => [
      { id: args.libraryId, name: new Date(0) as unknown as string, is_folder: false },
    ]);

    expect(isInsideHost()).toBe(true);
    expect(currentWindowLabel()).toBe("office-save");
    await expect(invoke("list_items", { libraryId: "l", folderId: undefined })).resolves.toEqual([
      { id: "l", name: "1970-01-01T00:00:00.000Z", is_folder: false },
    ]);
    expect(fake.calls).toEqual([{ kind: "command", name: "list_items", args: { libraryId: "l" } }]);
  });

  it.each([
    ["a command without a handler", undefined, "command webdav_mount not found"],
    ["a thrown Error", new Error("disk full"), "disk full"],
    ["a thrown string", "not signed in", "not signed in"],
    ["a thrown HostError", new HostError("exact text"), "exact text"],
  ])("turns %s into the host's error text", async (_case, thrown, text) => {
    const fake = installFakeHost();
    if (thrown !== undefined) {
      fake.handle("webdav_mount", () => {
        // eslint-disable-next-line @typescript-eslint/only-throw-error -- handlers may throw bare text
        throw thrown;
      });
    }
    expect(await hostErrorText(invoke("webdav_mount"))).toBe(text);
  });

  it("knows only the commands of the host's map, with their arguments", async () => {
    const fake = installFakeHost();
    fake.handle("debug_log", ({ message }) => `/log/${message}`);
    await expect(invoke("debug_log", { message: "x" })).resolves.toBe("/log/x");
    // @ts-expect-error a name the host's table lacks
    fake.handle("no_such_command", () => null);
    // @ts-expect-error a required argument left out
    await invoke("debug_log").catch(() => undefined);
    // @ts-expect-error an argument of the wrong type
    await invoke("set_close_to_tray", { enabled: "true" }).catch(() => undefined);
  });

  it("delivers emitted events through the same listeners, source-bound ones included", () => {
    const fake = installFakeHost();
    const all = vi.fn();
    const fromOffice = vi.fn();
    listen("brivanta://scale-factor-changed", all);
    listen("brivanta://scale-factor-changed", fromOffice, { source: "office-save" });

    fake.emit("brivanta://scale-factor-changed", { scaleFactor: 2 });
    fake.emit("brivanta://scale-factor-changed", { scaleFactor: 1 }, "office-save");

    expect(all).toHaveBeenCalledTimes(2);
    expect(fromOffice).toHaveBeenCalledExactlyOnceWith({
      event: "brivanta://scale-factor-changed",
      source: "office-save",
      payload: { scaleFactor: 1 },
    });
  });
});

describe("window facilities", () => {
  it("act on the calling window unless a label is given", async () => {
    const fake = installFakeHost();
    const main = fake.windows.get("main");
    const office = fake.windows.get("office-save");

    await appWindow.setSize({ width: 400, height: 300 }, "office-save");
    await appWindow.center("office-save");
    await appWindow.show("office-save");
    await appWindow.setPosition({ x: 5, y: 6 });
    await appWindow.minimize();

    expect(office).toMatchObject({ visible: true, position: { x: 760, y: 390 } });
    expect(main).toMatchObject({ minimized: true, position: { x: 5, y: 6 } });
    await expect(appWindow.isVisible("office-save")).resolves.toBe(true);
    await expect(appWindow.innerSize("office-save")).resolves.toEqual({ width: 400, height: 300 });
    await expect(appWindow.currentMonitor()).resolves.toMatchObject({
      width: 1920,
      scaleFactor: 1,
    });
    expect(await hostErrorText(appWindow.focus("nowhere"))).toBe("window nowhere not found");
  });
});

describe("files", () => {
  it("round-trip text and bytes inside existing folders", async () => {
    const fake = installFakeHost();
    const dir = await paths.appLocalDataDir();
    const bytes = new Uint8Array([0, 1, 254, 255, 10]);

    await fs.writeFile(`${dir}/blob.bin`, bytes);
    await fs.writeTextFile(`${dir}/note.txt`, "olá");

    await expect(fs.readFile(`${dir}/blob.bin`)).resolves.toEqual(bytes);
    await expect(fs.readTextFile(`${dir}/note.txt`)).resolves.toBe("olá");
    expect(fake.readText(`${dir}/note.txt`)).toBe("olá");
  });

  it("need the folder to exist, as on disk", async () => {
    const fake = installFakeHost();
    const dir = `${fake.folders.app_data_dir}/settings`;

    expect(await hostErrorText(fs.writeTextFile(`${dir}/app-state.json`, "{}"))).toMatch(/No such/);
    expect(await hostErrorText(fs.mkdir(`${dir}/deep/er`))).toMatch(/No such/);
    await fs.mkdir(`${dir}/deep/er`, { recursive: true });
    await fs.writeTextFile(`${dir}/app-state.json`, "{}");
    await expect(fs.exists(`${dir}/deep`)).resolves.toBe(true);

    expect(await hostErrorText(fs.remove(dir))).toMatch(/not empty/);
    await fs.remove(`${dir}/app-state.json`);
    await expect(fs.exists(`${dir}/app-state.json`)).resolves.toBe(false);
    expect(await hostErrorText(fs.readTextFile(`${dir}/app-state.json`))).toMatch(/No such/);
  });
});

describe("hostFetch", () => {
  it("sends method, lower-cased headers and a base64 body, and reads the answer", async () => {
    const fake = installFakeHost();
    fake.httpHandler = () => ({
      status: 201,
      headers: { "Content-Type": "application/json" },
      body: '{"id":"42","name":"Relatório"}',
    });

    const response = await hostFetch("https://graph.example/v1.0/me/drive", {
      method: "post",
      headers: { Authorization: "Bearer t", "X-Extra": "1" },
      body: "ç",
    });

    expect(fake.callsOf("http.fetch")[0]?.args).toEqual({
      url: "https://graph.example/v1.0/me/drive",
      method: "POST",
      headers: { authorization: "Bearer t", "x-extra": "1" },
      bodyBase64: "w6c=",
    });
    expect(response).toMatchObject({ status: 201, ok: true });
    expect(response.headers.get("content-type")).toBe("application/json");
    expect(response.json()).toEqual({ id: "42", name: "Relatório" });
  });

  it("leaves the body out of a GET and keeps binary answers and failure statuses", async () => {
    const fake = installFakeHost();
    fake.httpHandler = () => ({ status: 404, body: new Uint8Array([0xff, 0x00]) });

    const response = await hostFetch("https://graph.example/x");

    expect(fake.callsOf("http.fetch")[0]?.args).toEqual({
      url: "https://graph.example/x",
      method: "GET",
      headers: {},
    });
    expect(response.ok).toBe(false);
    expect(response.bytes()).toEqual(new Uint8Array([0xff, 0x00]));
  });
});

describe("the other facilities", () => {
  it("clipboard, save dialog, app info, restart, shell open", async () => {
    const fake = installFakeHost({ version: "2.0.80" });

    await clipboard.writeText("C:\\Exports\\1");
    await expect(clipboard.readText()).resolves.toBe("C:\\Exports\\1");

    await expect(dialog.save({ defaultPath: "a.zip" })).resolves.toBeNull();
    fake.saveDialogAnswer = "/home/user/Downloads/a.zip";
    const filters = [{ name: "Zip", extensions: ["zip"] }];
    await expect(dialog.save({ defaultPath: "a.zip", filters })).resolves.toBe(
      fake.saveDialogAnswer,
    );
    expect(fake.callsOf("dialog.save")[1]?.args).toEqual({ defaultPath: "a.zip", filters });

    await expect(app.info()).resolves.toEqual({ name: "Brivanta", version: "2.0.80" });
    await app.restart();
    await shellOpen("mailto:suporte@example.com");
    expect(fake.restarts).toBe(1);
    expect(fake.opened).toEqual(["mailto:suporte@example.com"]);
  });

  it("updater: check answers what the test set, install reports its statuses as events", async () => {
    const fake = installFakeHost();
    fake.update = { available: true, version: "2.0.80", notes: "Correções" };
    fake.installStatuses = [{ status: "PENDING" }, { status: "DOWNLOADED" }, { status: "DONE" }];
    const seen: UpdaterStatusPayload[] = [];
    updater.onStatus((event) => seen.push(event.payload));

    await expect(updater.check()).resolves.toEqual(fake.update);
    await updater.install();

    await vi.waitFor(() => {
      expect(seen.map((s) => s.status)).toEqual(["PENDING", "DOWNLOADED", "DONE"]);
    });
  });
});
