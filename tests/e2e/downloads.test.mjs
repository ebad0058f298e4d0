// "Baixar" through the program's real GTK save dialog: the dialog opens in the user's downloads
// folder and is answered over the accessibility bus (a file name typed into its field, Enter
// pressed there); the file lands there with the tenant's bytes and a new file's mode;
// "Download concluído" names its folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { fromRowMenu, waitFor, wholeProgramRun } from "./harness.mjs";
import { signInWithLibraries } from "./picker.mjs";
import { processesWith } from "./processes.mjs";

const run = wholeProgramRun();
const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";
const ANSWER = path.join(path.dirname(fileURLToPath(import.meta.url)), "save_dialog.py");
const DIALOG_S = 90;
// The user's downloads folder (XDG user dirs), which the save dialog opens in.
const DOWNLOADS = path.join(run.root, "Transferências");
fs.mkdirSync(DOWNLOADS);
fs.writeFileSync(path.join(run.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Transferências"\n');

// The program's own process of this run (the launch wrapper's child).
function programPid() {
  return processesWith(`HOME=${run.root}`).find((p) => p.command.startsWith(run.binary))?.pid;
}

test('"Baixar" saves into the downloads folder the save dialog opens in, with the bytes of the tenant', async () => {
  const app = await run.launch();
  const { session } = app;
  await signInWithLibraries(session);
  await session.click(await waitFor("the what's new dialog", () => session.findButton("Entendi, vamos lá!")));

  const pid = await waitFor("the program's process", () => programPid());
  await fromRowMenu(session, "notas.txt", "Baixar");
  // Only a name typed: the dialog opened in the user's downloads folder.
  const name = "notas (cópia).txt";
  await promisify(execFile)("/usr/bin/python3", [ANSWER, String(pid), name, String(DIALOG_S)], { env: run.env });
  const target = path.join(DOWNLOADS, name);

  await waitFor(
    "the download's notification",
    () =>
      session.execute(
        `const text = document.body.innerText;
         return text.includes('"notas.txt" salvo em:') && text.includes(arguments[0]);`,
        [DOWNLOADS],
      ),
    60000,
  );
  const { content } = await run.fake.item({ drive: DRIVE, path: "/notas.txt" });
  const bytes = fs.readFileSync(target);
  assert.equal(crypto.createHash("sha256").update(bytes).digest("hex"), content.sha256);
  assert.equal(bytes.length, content.size);
  // Nothing else was written beside it (no partial file left).
  assert.deepEqual(fs.readdirSync(DOWNLOADS), [name]);
  // The file is the user's own: the mode a new file of the program gets under its umask.
  const umask = Number.parseInt(/^Umask:\s*([0-7]+)$/m.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1], 8);
  assert.equal((fs.statSync(target).mode & 0o777).toString(8), (0o666 & ~umask).toString(8));

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});
