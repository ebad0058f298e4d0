// Other programs' file dialogs and the drive, with real GTK dialogs (zenity) seen over the
// accessibility bus of the run's D-Bus session (the dialogs show on a second display of their
// own, so that the program cannot find them among its display's X11 windows): while an open
// dialog shows, the WebDAV server
// lists the pushed libraries and serves their files; a save dialog does not open it; 1.5 s
// after the open dialog closes it refuses again; with "Importar para Sites" on, the drive is
// mounted through gio while the open dialog shows, appears in that dialog's sidebar, where the
// user picks a file of a library, and is unmounted after the grace time.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { performance } from "node:perf_hooks";

import { startDisplay, waitFor, wholeProgramRun } from "./harness.mjs";
import { stopChild } from "./processes.mjs";
import {
  Drive,
  clickAt,
  dialogShows,
  execFileAsync,
  fakeFileBytes,
  gioMounts,
  pressKeys,
  showDialog,
  signInWithLibraries,
  typeText,
} from "./picker.mjs";

const GRACE_MS = 1500;
// The dialogs' display (ended after a failed test too).
let dialogsDisplay;
after(() => stopChild(dialogsDisplay?.proc));
const run = wholeProgramRun();
// The mounts get their local (FUSE) paths, as on a desktop with gvfs-fuse.
delete run.env.GVFS_DISABLE_FUSE;

test("another program's open dialog reveals the libraries; a save dialog does not; auto-mount through gio", async () => {
  const app = await run.launch();
  const { session } = app;
  const port = await signInWithLibraries(session);
  const drive = new Drive(port);
  const revealed = async () => (await drive.rootNames()).includes("Documentos");
  const expected = await fakeFileBytes("notas.txt");
  dialogsDisplay = await startDisplay();
  const dialogsEnv = { ...run.env, DISPLAY: dialogsDisplay.display };

  // No dialog: the root lists its notice only and files are refused.
  assert.equal(await revealed(), false);
  assert.equal((await drive.get("documentos/notas.txt")).status, 403);

  // A save dialog keeps the drive shut, also after an open dialog beside it has gone.
  const save = showDialog(dialogsEnv, ["--save", "--title=Salvar como"]);
  assert.equal((await drive.get("documentos/notas.txt")).status, 403);
  let open = showDialog(dialogsEnv, ["--title=Abrir"]);
  await waitFor("the libraries while the open dialog shows", revealed, 60000);
  const file = await drive.get("documentos/notas.txt");
  assert.equal(file.status, 200);
  assert.deepEqual(file.body, expected);

  const closing = performance.now();
  await open.close();
  const answers = [];
  await waitFor(
    "the drive to refuse again after the open dialog closed",
    async () => {
      const { status } = await drive.get("documentos/notas.txt");
      answers.push({ status, at: performance.now() - closing });
      return status === 403;
    },
    30000,
  );
  const refused = answers.at(-1).at;
  assert.ok(refused >= GRACE_MS, `refused ${refused.toFixed(0)} ms after the close, within the grace`);
  for (const a of answers.filter((a) => a.at < GRACE_MS)) assert.equal(a.status, 200, "refused within the grace");
  assert.equal(await revealed(), false, "the save dialog still shows and must not reveal the libraries");
  await save.close();

  // "Importar para Sites" on: the open dialog mounts the drive through gio; it goes after the grace.
  // A first start greets with what is new; the user closes that, then opens the settings.
  await session.click(await waitFor("the greeting", () => session.findButton("Entendi, vamos lá!")));
  await waitFor("the settings", () =>
    session.find('button[aria-label="Configurações"]').then((b) => session.click(b).then(() => true)),
  );
  const switchPath =
    "//button[@role='switch'][@aria-labelledby=//div[normalize-space(.)='Importar para Sites']/@id]";
  const toggle = await waitFor("the drive's switch", () => session.find(switchPath, "xpath"));
  const switchedOn = async () =>
    (await session.execute(
      `return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.getAttribute("aria-checked");`,
      [switchPath],
    )) === "true";
  // The drawer slides in: a click that lands while it moves may miss, so it is made again.
  await waitFor("the switch on", async () => {
    await session.click(toggle);
    return waitFor("the switch to show the click", switchedOn, 3000).catch(() => false);
  });
  const address = `dav://127.0.0.1:${port}/Brivanta`;
  const mounted = async () => (await gioMounts(run.env)).find((m) => m.address === address);
  assert.equal(await mounted(), undefined);
  open = showDialog(dialogsEnv, ["--title=Abrir"]);
  await waitFor("the gio mount while the open dialog shows", mounted, 60000);
  const { stdout } = await execFileAsync("gio", ["cat", `${address}/documentos/notas.txt`], {
    env: run.env,
    encoding: "buffer",
  });
  assert.deepEqual(stdout, expected, "the file read through the mounted drive");

  // In the dialog itself: the drive is a place of its sidebar (as a local folder: the dialogs of
  // most programs take only those); the user opens it, sees the libraries and picks a file.
  const place = path.join(run.env.XDG_RUNTIME_DIR, "Brivanta");
  const shows = (...what) => dialogShows(dialogsEnv, what[0], "Abrir", ...what.slice(1));
  await waitFor("the drive in the dialog's sidebar", async () => (await shows("places"))?.includes("Brivanta"), 60000);
  await clickAt(dialogsEnv, await shows("place", "Brivanta"));
  await waitFor("the libraries in the dialog", async () => (await shows("files"))?.includes("documentos"), 60000);
  let picked = null;
  open.chosen.then((c) => (picked = c));
  await pressKeys(dialogsEnv, "Abrir", "ctrl+l");
  await typeText(dialogsEnv, path.join(place, "documentos", "notas.txt"));
  await pressKeys(dialogsEnv, "Abrir", "Return");
  const chosen = await waitFor("the dialog to give the picked file", () => picked, 30000);
  const closed = performance.now();
  // The program that showed the dialog reads the file at once, as programs do.
  const read = fs.readFileSync(chosen.path);
  assert.deepEqual({ code: chosen.code, path: chosen.path }, { code: 0, path: path.join(place, "documentos", "notas.txt") });
  assert.deepEqual(read, expected, "the picked file's bytes");

  await waitFor("the unmount after the grace", async () => !(await mounted()), 30000);
  const unmounted = performance.now() - closed;
  assert.ok(unmounted >= GRACE_MS, `unmounted ${unmounted.toFixed(0)} ms after the close, within the grace`);
  // The place went with the mount: the bookmark line and its link are gone.
  const bookmarks = path.join(run.env.XDG_CONFIG_HOME, "gtk-3.0", "bookmarks");
  assert.equal(fs.readFileSync(bookmarks, "utf8").includes(place), false);
  assert.equal(fs.lstatSync(place, { throwIfNoEntry: false }), undefined, "the link is gone");

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
  await stopChild(dialogsDisplay.proc);
});
