// "Baixar" through the program's real GTK save dialog: the dialog is answered over the
// accessibility bus (a file name typed into its field, Enter pressed there), and the file lands
// where the dialog said, with the tenant's bytes; "Download concluído" names its folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { waitFor, wholeProgramRun } from "./harness.mjs";
import { signInWithLibraries } from "./picker.mjs";
import { processesWith } from "./processes.mjs";

const run = wholeProgramRun();
const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";
const ANSWER = path.join(path.dirname(fileURLToPath(import.meta.url)), "save_dialog.py");
const DIALOG_S = 90;

// The program's own process of this run (the launch wrapper's child).
function programPid() {
  return processesWith(`HOME=${run.root}`).find((p) => p.command.startsWith(run.binary))?.pid;
}

// Chooses an entry of the row's context menu (React listens on the page's root).
async function fromRowMenu(session, name, label) {
  await waitFor(`"${label}" of ${name}`, () =>
    session.execute(
      `const name = [...document.querySelectorAll(".library-browser .entry-name")]
         .find((e) => e.textContent === arguments[0]);
       if (!name) return false;
       name.closest("li").dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 200, clientY: 200 }));
       const item = [...document.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent === arguments[1]);
       if (!item) return false;
       item.click();
       return true;`,
      [name, label],
    ),
  60000);
}

test('"Baixar" saves the file where the GTK save dialog says, with the bytes of the tenant', async () => {
  const app = await run.launch();
  const { session } = app;
  await signInWithLibraries(session);
  await session.click(await waitFor("the what's new dialog", () => session.findButton("Entendi, vamos lá!")));

  const documents = path.join(run.env.HOME, "Documents");
  fs.mkdirSync(documents, { recursive: true });
  const target = path.join(documents, "notas (cópia).txt");
  const pid = await waitFor("the program's process", () => programPid());
  await fromRowMenu(session, "notas.txt", "Baixar");
  await promisify(execFile)("/usr/bin/python3", [ANSWER, String(pid), target, String(DIALOG_S)], { env: run.env });

  await waitFor(
    "the download's notification",
    () =>
      session.execute(
        `const text = document.body.innerText;
         return text.includes('"notas.txt" salvo em:') && text.includes(arguments[0]);`,
        [documents],
      ),
    60000,
  );
  const { content } = await run.fake.item({ drive: DRIVE, path: "/notas.txt" });
  const bytes = fs.readFileSync(target);
  assert.equal(crypto.createHash("sha256").update(bytes).digest("hex"), content.sha256);
  assert.equal(bytes.length, content.size);
  // Nothing else was written beside it (no partial file left).
  assert.deepEqual(fs.readdirSync(documents), ["notas (cópia).txt"]);

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});
