// The same dialogs seen over X11: the run's programs find no accessibility bus (the address
// they are given answers nothing), so the program looks at the X display's windows instead.
import { test } from "node:test";
import assert from "node:assert/strict";
import { performance } from "node:perf_hooks";

import { waitFor, wholeProgramRun } from "./harness.mjs";
import { Drive, showDialog, signInWithLibraries } from "./picker.mjs";

const run = wholeProgramRun();
run.env.AT_SPI_BUS_ADDRESS = `unix:path=${run.root}/no-accessibility-bus`;

test("over X11, an open dialog reveals the libraries and a save dialog does not", async () => {
  const app = await run.launch();
  const { session } = app;
  const drive = new Drive(await signInWithLibraries(session));
  const revealed = async () => (await drive.rootNames()).includes("Documentos");

  const save = showDialog(run.env, ["--save", "--title=Salvar como"]);
  const open = showDialog(run.env, ["--title=Abrir"]);
  await waitFor("the libraries while the open dialog shows", revealed, 60000);
  assert.equal((await drive.get("documentos/notas.txt")).status, 200);
  const closing = performance.now();
  await open.close();
  await waitFor("the drive to refuse again", async () => (await drive.get("documentos/notas.txt")).status === 403, 30000);
  assert.ok(performance.now() - closing >= 1500);
  assert.equal(await revealed(), false, "the save dialog must not reveal the libraries");
  await save.close();

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});
