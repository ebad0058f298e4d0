// Files copied in a file manager and pasted into the library with Ctrl+V: WebKitGTK's paste
// event carries only their addresses, so the program reads the clipboard's file list itself
// (GNOME's `x-special/gnome-copied-files`, else `text/uri-list`) and uploads those files into the
// folder shown. The clipboard is served by xclip; the keys come from the X server (xdotool).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { pathToFileURL } from "node:url";

import { waitFor, wholeProgramRun } from "./harness.mjs";

const run = wholeProgramRun();
const execFileAsync = promisify(execFile);
const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";
const SIGN_IN_MS = 90000;

// Owns the clipboard with one target until stopped (or until another program takes it).
function serveClipboard(target, text) {
  const proc = spawn("xclip", ["-quiet", "-selection", "clipboard", "-t", target, "-i"], {
    env: run.env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  const ended = new Promise((resolve) => proc.once("exit", resolve));
  proc.stdin.end(text);
  return {
    async stop() {
      proc.kill("SIGTERM");
      await ended;
    },
  };
}

async function ownerHasClipboard(target) {
  try {
    const { stdout } = await execFileAsync("xclip", ["-o", "-selection", "clipboard", "-t", "TARGETS"], {
      env: run.env,
    });
    return stdout.split("\n").includes(target);
  } catch {
    return false;
  }
}

// Ctrl+V from the X server into the program's window, with the focus on the page's body.
const OPEN_DIALOG = '[role="dialog"]:not([data-state="closed"]), [role="alertdialog"]:not([data-state="closed"])';

// Ctrl+V as the desktop sends it, once the page shows no dialog (a paste then waits). On a busy
// desktop the key can reach the window before its focus does: it is pressed again until the
// page's paste event is seen, so the page hears exactly one paste.
async function pressCtrlV(session) {
  await session.execute("document.activeElement?.blur?.(); return true;");
  await waitFor("no dialog over the page", () => session.execute(`return document.querySelector(arguments[0]) === null;`, [OPEN_DIALOG]));
  const before = await session.execute("return window.__pastes.length;");
  const heard = () => session.execute("return window.__pastes.length > arguments[0];", [before]);
  for (let attempt = 0; attempt < 10 && !(await heard()); attempt += 1) {
    await execFileAsync(
      "xdotool",
      ["search", "--sync", "--onlyvisible", "--name", "Brivanta", "windowfocus", "--sync", "key", "ctrl+v"],
      { env: run.env },
    );
    try {
      await waitFor("the page's paste event", heard, 3000);
    } catch {
      // not heard yet: pressed again
    }
  }
  assert.ok(await heard(), "the page never heard Ctrl+V");
}

function entryShown(session, name) {
  return session.execute(
    `return [...document.querySelectorAll(".library-browser .entry-name")].some((e) => e.textContent === arguments[0]);`,
    [name],
  );
}

// The window's notifications are kept in its local storage; whether one with this title and text is.
function notified(session, title, description) {
  return session.execute(
    `return Object.keys(localStorage).filter((k) => k.includes("notifications")).some((k) => {
       try {
         const list = JSON.parse(localStorage.getItem(k));
         return Array.isArray(list) && list.some((n) => n.title === arguments[0] && n.description === arguments[1]);
       } catch {
         return false;
       }
     });`,
    [title, description],
  );
}

async function tenantFile(filePath) {
  try {
    return await run.fake.item({ drive: DRIVE, path: filePath });
  } catch {
    return null;
  }
}

function localFile(name, text) {
  const file = path.join(run.root, "copied", name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
  return file;
}

const sha256 = (text) => crypto.createHash("sha256").update(text).digest("hex");

test("files copied in a file manager upload into the folder shown with Ctrl+V", async () => {
  const app = await run.launch();
  const { session } = app;
  await session.type(await waitFor("the sign-in screen", () => session.find("#login-email"), SIGN_IN_MS), "ana.souza@contoso.com");
  await session.click(await session.findButton("Entrar com Microsoft"));
  const site = await waitFor("the connect-site screen", () => session.find(".connect-site input"), SIGN_IN_MS);
  await session.type(site, "https://contoso.sharepoint.com/sites/Financeiro");
  await session.click(await session.findButton("Conectar site"));
  await session.click(await waitFor("the what's new dialog", () => session.findButton("Entendi, vamos lá!"), SIGN_IN_MS));
  // A bubbling click on the folder's row opens it (React listens on the page's root).
  await waitFor(
    "a click on the Relatórios folder",
    () =>
      session.execute(
        `const name = [...document.querySelectorAll(".library-browser .entry-name")]
           .find((e) => e.textContent === "Relatórios");
         if (!name) return false;
         name.closest("li").dispatchEvent(new MouseEvent("click", { bubbles: true }));
         return true;`,
      ),
    SIGN_IN_MS,
  );
  await waitFor("the Relatórios listing", () => entryShown(session, "Q1 #2.docx"), SIGN_IN_MS);

  // What the web view's own paste event brings for a file manager's list.
  await session.execute(
    `window.__pastes = [];
     window.addEventListener("paste", (e) => window.__pastes.push({
       files: e.clipboardData ? e.clipboardData.files.length : -1,
       types: e.clipboardData ? [...e.clipboardData.types] : [],
     }));
     return true;`,
  );

  // GNOME's list: "copy" and one address a line.
  // The addresses carry "#" and "%" escaped; the library gets them as "_" (the upload name rule).
  const first = "Ata de reunião #1.txt";
  const firstUploaded = "Ata de reunião _1.txt";
  const firstText = "Pauta: orçamento.\n";
  const gnome = serveClipboard(
    "x-special/gnome-copied-files",
    `copy\n${pathToFileURL(localFile(first, firstText)).href}`,
  );
  await waitFor("xclip owning the clipboard", () => ownerHasClipboard("x-special/gnome-copied-files"));
  try {
    await pressCtrlV(session);
    const uploaded = await waitFor("the first file in the drive", () => tenantFile(`/Relatórios/${firstUploaded}`), 60000);
    assert.equal(uploaded.content.sha256, sha256(firstText));
    await waitFor("the first file in the listing", () => entryShown(session, firstUploaded), 60000);
    assert.ok(await notified(session, "Upload concluído", "1 arquivo(s) enviado(s)."), "the upload's summary");
  } finally {
    await gnome.stop();
  }
  // The paste event reached the page with no File objects: the host read the list.
  const pastes = await session.execute("return window.__pastes;");
  assert.equal(pastes.length, 1, JSON.stringify(pastes));
  assert.equal(pastes[0].files, 0, JSON.stringify(pastes));

  // A plain address list, as other file managers and browsers put it.
  const second = "planilha 50% + extra.csv";
  const secondUploaded = "planilha 50_ + extra.csv";
  const secondText = "a;b\n1;2\n";
  const list = serveClipboard("text/uri-list", `${pathToFileURL(localFile(second, secondText)).href}\r\n`);
  await waitFor("xclip owning the clipboard", () => ownerHasClipboard("text/uri-list"));
  try {
    await pressCtrlV(session);
    const listed = await waitFor("the second file in the drive", () => tenantFile(`/Relatórios/${secondUploaded}`), 60000);
    assert.equal(listed.content.sha256, sha256(secondText));
  } finally {
    await list.stop();
  }

  // Any program may put a file list on the clipboard: the home folder's keys, the home folder and
  // another computer's files are refused, named in the summary, and nothing of them is sent.
  const key = path.join(run.root, ".ssh", "id_rsa");
  fs.mkdirSync(path.dirname(key), { recursive: true, mode: 0o700 });
  fs.writeFileSync(key, "-----BEGIN OPENSSH PRIVATE KEY-----\n", { mode: 0o600 });
  const forged = serveClipboard(
    "x-special/gnome-copied-files",
    `copy\n${pathToFileURL(key).href}\n${pathToFileURL(run.root).href}\nfile://remotehost/etc/passwd`,
  );
  await waitFor("xclip owning the clipboard", () => ownerHasClipboard("x-special/gnome-copied-files"));
  try {
    await pressCtrlV(session);
    await waitFor(
      "the refusals in the summary",
      () =>
        notified(
          session,
          "Nada foi enviado",
          `${key}: Arquivos e pastas ocultos da pasta pessoal não são enviados. | ` +
            `${run.root}: A pasta pessoal inteira não é enviada. | ` +
            "file://remotehost/etc/passwd: Não é um arquivo deste computador.",
        ),
      60000,
    );
  } finally {
    await forged.stop();
  }
  for (const name of ["id_rsa", "passwd", path.basename(run.root)]) {
    assert.equal(await tenantFile(`/Relatórios/${name}`), null, name);
  }
  const refusedRead = await session.invoke("command", "upload_file_to_sharepoint", {
    token: "fake-access-token",
    filePath: key,
    driveId: DRIVE,
    parentId: "root",
    batchId: "forjado",
    totalFiles: 1,
    fileIndex: 0,
    conflictBehavior: "fail",
  });
  assert.equal(refusedRead.ok, false, JSON.stringify(refusedRead));
  assert.match(refusedRead.error, /^Caminho local não autorizado: /);

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});
