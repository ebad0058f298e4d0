// Other programs' file dialogs and the drive, with real GTK dialogs (zenity) seen over the
// accessibility bus of the run's D-Bus session (the dialogs show on a second display of their
// own, so that the program cannot find them among its display's X11 windows): while an open
// dialog shows, the WebDAV server
// lists the pushed libraries and serves their files; a save dialog does not open it; 1.5 s
// after the open dialog closes it refuses again; with "Importar para Sites" on, the drive is
// mounted through gio while the open dialog shows and unmounted after the grace time.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { performance } from "node:perf_hooks";

import { startDisplay, waitFor, wholeProgramRun } from "./harness.mjs";
import { stopChild } from "./processes.mjs";
import { Drive, execFileAsync, fakeFileBytes, gioMounts, showDialog, signInWithLibraries } from "./picker.mjs";

const GRACE_MS = 1500;
// The dialogs' display (ended after a failed test too).
let dialogsDisplay;
after(() => stopChild(dialogsDisplay?.proc));
const run = wholeProgramRun();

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

  const closed = performance.now();
  await open.close();
  await waitFor("the unmount after the grace", async () => !(await mounted()), 30000);
  const unmounted = performance.now() - closed;
  assert.ok(unmounted >= GRACE_MS, `unmounted ${unmounted.toFixed(0)} ms after the close, within the grace`);

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
  await stopChild(dialogsDisplay.proc);
});
