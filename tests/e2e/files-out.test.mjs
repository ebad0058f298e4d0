// SharePoint files taken out of the window to the desktop. The drag-out: the user holds a
// file's drag handle (or presses a file with Alt held) while the program downloads it into its
// drag cache, then drags it with the real pointer (xdotool) onto another program, a small GTK
// drop target that copies the file:// it receives (drop_target.py). The export for another
// site's upload: "Exportar como ZIP" and "Preparar para upload externo" leave a path on the
// system clipboard, read with xclip.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { waitFor, wholeProgramRun } from "./harness.mjs";
import { clickAt, DOCUMENTOS_ID, fakeFileBytes, signInWithLibraries } from "./picker.mjs";
import { movePointer, screenPoint, startHelper, xdotool } from "./pointer.mjs";

const run = wholeProgramRun();

const execFileAsync = promisify(execFile);
const WAIT_MS = 90000;

function sha256(data) {
  return crypto.createHash("sha256").update(data).digest("hex");
}

async function tenantFile(name) {
  return run.fake.item({ drive: DOCUMENTOS_ID, path: `/${name}` });
}

// The program signed in with Financeiro's root listed; `body` gets its session. The program is
// closed afterwards, after a failure too (the driver takes one session at a time).
async function withProgram(body) {
  const app = await run.launch();
  const { session } = app;
  const close = async () => {
    await session.invoke("command", "set_close_to_tray", { enabled: false });
    await session.invoke("shell", "window.close").catch(() => {});
  };
  try {
    // The first launch of the run signs in; a later one finds the saved session.
    const first = await waitFor(
      "the sign-in screen or the library",
      () =>
        session.execute(
          `if (document.querySelector("#login-email")) return "sign-in";
           return document.querySelector(".library-browser li[data-entry-id]") ? "library" : null;`,
        ),
      WAIT_MS,
    );
    if (first === "sign-in") {
      await signInWithLibraries(session);
      await session.click(await waitFor("the what's new dialog", () => session.findButton("Entendi, vamos lá!")));
    }
    await waitFor("the root's files", () => entryBox(session, "notas.txt"), WAIT_MS);
    await body(session);
  } catch (error) {
    await close().catch(() => {});
    await app.exited().catch(() => {});
    throw error;
  }
  await close();
  assert.equal(await app.exited(), "0");
}

// The page box of an entry's row (or of an element inside it), null while it is not listed;
// `reachable` when a press at its centre would land on it (shown, no dialog or toast above it).
function entryBox(session, name, inner = null) {
  return session.execute(
    `const row = [...document.querySelectorAll(".library-browser li[data-entry-id]")]
       .find((li) => li.querySelector(".entry-name")?.textContent === arguments[0]);
     const element = row && arguments[1] ? row.querySelector(arguments[1]) : row;
     if (!element) return null;
     const box = element.getBoundingClientRect();
     const x = box.left + box.width / 2;
     const y = box.top + box.height / 2;
     return { x, y, id: row.dataset.entryId, title: element.getAttribute("title"),
              prepared: element.dataset.prepared ?? null,
              reachable: element.contains(document.elementFromPoint(x, y)) };`,
    [name, inner],
  );
}

// The screen point of an entry's element with the real pointer resting on it, once a press there
// would reach it (the row's buttons show while the pointer is over the row).
async function pressPoint(session, name, inner) {
  let point = null;
  const box = await waitFor(
    `${inner} of ${name} under the pointer`,
    async () => {
      const found = await entryBox(session, name, inner);
      if (!found) return null;
      point = await screenPoint(session, found);
      xdotool(run.env, "mousemove", String(point.x), String(point.y));
      return (await entryBox(session, name, inner))?.reachable ? found : null;
    },
    WAIT_MS,
  );
  return { box, point };
}

// Ctrl+click on each row in turn: the selection holds exactly those entries.
async function select(session, names) {
  await session.execute(
    `for (const [i, name] of arguments[0].entries()) {
       const row = [...document.querySelectorAll(".library-browser li[data-entry-id]")]
         .find((li) => li.querySelector(".entry-name")?.textContent === name);
       row.dispatchEvent(new MouseEvent("click", { bubbles: true, ctrlKey: i > 0 }));
     }`,
    [names],
  );
  await waitFor("the selection", () => selected(session, names));
}

function selected(session, names) {
  return session.execute(
    `const selected = [...document.querySelectorAll('.library-browser li[data-selected="true"] .entry-name')]
       .map((e) => e.textContent).sort();
     return JSON.stringify(selected) === JSON.stringify([...arguments[0]].sort());`,
    [names],
  );
}

function pageSays(session, text) {
  return waitFor(
    `"${text}"`,
    () => session.execute("return document.body.innerText.includes(arguments[0]);", [text]),
    WAIT_MS,
  );
}

// The drop target's events of one kind.
function events(target, kind) {
  return target.lines.map((line) => JSON.parse(line)).filter((e) => e.event === kind);
}

// Presses the left button at `from` (with the keys held), waits for `ready` (the program's copies
// are made while the button is held), then drags onto the drop target and lets go there;
// answers what the target got.
async function dragOut(env, target, targetPoint, from, ready, keys = []) {
  const dropsBefore = events(target, "dropped").length + events(target, "refused").length;
  xdotool(env, "mousemove", String(from.x), String(from.y));
  for (const key of keys) xdotool(env, "keydown", key);
  xdotool(env, "mousedown", "1");
  try {
    await waitFor("the local copies", ready, WAIT_MS);
  } finally {
    for (const key of keys) xdotool(env, "keyup", key);
  }
  movePointer(env, from, targetPoint);
  // The desktop's drag runs once the program started it under the held button: the target sees
  // it move over.
  const oversBefore = events(target, "over").length;
  await waitFor(
    "the drag over the other program",
    () => {
      xdotool(env, "mousemove", String(targetPoint.x + 1), String(targetPoint.y));
      xdotool(env, "mousemove", String(targetPoint.x), String(targetPoint.y));
      return events(target, "over").length > oversBefore;
    },
    WAIT_MS,
  );
  xdotool(env, "mouseup", "1");
  return waitFor(
    "the drop in the other program",
    () => [...events(target, "dropped"), ...events(target, "refused")][dropsBefore],
    WAIT_MS,
  );
}

// A received file:// of the program's drag cache: the item folder inside the cache folder, its
// meta.json naming the item and the file; answers the file's path.
function checkDragCacheCopy(uri, name, itemId) {
  const file = fileURLToPath(uri);
  const folder = path.dirname(file);
  assert.equal(path.dirname(folder), path.join(run.env.XDG_DATA_HOME, "brivanta", "drag-cache"), uri);
  assert.equal(path.basename(file), name);
  const meta = JSON.parse(fs.readFileSync(path.join(folder, "meta.json"), "utf8"));
  assert.equal(meta.cache_id, path.basename(folder));
  assert.equal(meta.file_name, name);
  assert.equal(meta.drive_id, DOCUMENTOS_ID);
  assert.equal(meta.item_id, itemId);
  return file;
}

test("files dragged out of the window land in another program as the tenant's bytes", () =>
  withProgram(async (session) => {
    const out = path.join(run.root, "dropped");
    const target = startHelper(run.env, "drop_target.py", [40, 800, out]);
    try {
      await waitFor("the drop target's window", () => events(target, "ready").length > 0, WAIT_MS);
      const targetPoint = { x: 130, y: 870 };

      // The handle of a file not yet copied: held until the copy is there, then dragged.
      const { box: handle, point: from } = await pressPoint(session, "notas.txt", ".drag-out-handle");
      assert.equal(handle.title, "Arrastar para fora (Windows) — o app baixa automaticamente");
      const first = await dragOut(
        run.env,
        target,
        targetPoint,
        from,
        async () => (await entryBox(session, "notas.txt", ".drag-out-handle")).prepared === "true",
      );
      assert.equal(first.event, "dropped", JSON.stringify(first));
      assert.equal(first.uris.length, 1);
      const notas = await tenantFile("notas.txt");
      const cached = checkDragCacheCopy(first.uris[0], "notas.txt", notas.item.id);
      assert.equal(sha256(fs.readFileSync(first.copied[0])), notas.content.sha256);
      assert.equal(fs.statSync(cached).size, notas.content.size);

      // Right after that drag, Alt + press on a selected file drags the whole selection: the copy
      // made above again, and a new one of the other file. (The page must have heard the first
      // press end, or it takes this press for a second button of it.)
      await select(session, ["notas.txt", "foto.jpg"]);
      const { point: row } = await pressPoint(session, "foto.jpg", ".entry-name");
      const second = await dragOut(
        run.env,
        target,
        targetPoint,
        row,
        async () => (await entryBox(session, "foto.jpg", ".drag-out-handle")).prepared === "true",
        ["alt"],
      );
      assert.equal(second.event, "dropped", JSON.stringify(second));
      const foto = await tenantFile("foto.jpg");
      const byName = Object.fromEntries(second.uris.map((uri, i) => [path.basename(fileURLToPath(uri)), i]));
      assert.deepEqual(Object.keys(byName).sort(), ["foto.jpg", "notas.txt"]);
      assert.equal(second.uris[byName["notas.txt"]], first.uris[0], "the prepared copy was not reused");
      checkDragCacheCopy(second.uris[byName["foto.jpg"]], "foto.jpg", foto.item.id);
      assert.equal(sha256(fs.readFileSync(second.copied[byName["foto.jpg"]])), foto.content.sha256);
      assert.equal(sha256(fs.readFileSync(second.copied[byName["notas.txt"]])), notas.content.sha256);

      // The selection bar's button drags the same selection at once: both copies are prepared.
      const bar = '.selection-bar button[aria-label="Arrastar para fora (múltiplos)"]';
      let barPoint = null;
      await waitFor(
        "the selection bar's drag button under the pointer",
        async () => {
          const box = await session.execute(
            `const button = document.querySelector(arguments[0]);
             if (!button) return null;
             const b = button.getBoundingClientRect();
             return { x: b.left + b.width / 2, y: b.top + b.height / 2 };`,
            [bar],
          );
          if (!box) return false;
          barPoint = await screenPoint(session, box);
          xdotool(run.env, "mousemove", String(barPoint.x), String(barPoint.y));
          return session.execute(
            `const button = document.querySelector(arguments[0]);
             return button.contains(document.elementFromPoint(arguments[1], arguments[2]));`,
            [bar, box.x, box.y],
          );
        },
        WAIT_MS,
      );
      const third = await dragOut(run.env, target, targetPoint, barPoint, () => true);
      assert.equal(third.event, "dropped", JSON.stringify(third));
      assert.deepEqual([...third.uris].sort(), [...second.uris].sort());

      // The page takes the real pointer's clicks again after the desktop's drag.
      const { point: plano } = await pressPoint(session, "Plano.docx", ".entry-modified");
      await clickAt(run.env, [plano.x, plano.y]);
      await waitFor("a click's selection", () => selected(session, ["Plano.docx"]), WAIT_MS);
    } finally {
      await target.stop();
    }
  }));

// A zip that unzip accepts, holding exactly the named files of the root with the tenant's bytes.
async function checkZip(zip, names) {
  const tested = await execFileAsync("unzip", ["-t", zip]);
  assert.match(tested.stdout, /No errors detected/);
  const listed = (await execFileAsync("unzip", ["-Z1", zip])).stdout.split("\n").filter(Boolean);
  assert.deepEqual(listed.sort(), [...names].sort());
  for (const name of names) {
    const { stdout } = await execFileAsync("unzip", ["-p", zip, name], { encoding: "buffer", maxBuffer: 1 << 24 });
    assert.equal(sha256(stdout), (await tenantFile(name)).content.sha256, name);
  }
}

async function clipboardText(env) {
  const { stdout } = await execFileAsync("xclip", ["-selection", "clipboard", "-o"], { env });
  return stdout;
}

test('"Exportar como ZIP" and "Preparar para upload externo" put the exported path on the clipboard; "Compactar no SharePoint" zips into the folder', () =>
  withProgram(async (session) => {
    const names = ["notas.txt", "Plano.docx"];
    await select(session, names);
    await session.click(await session.find('.selection-bar button[aria-label="Exportar como ZIP"]'));
    await pageSays(session, "ZIP pronto para upload");
    const zip = await waitFor("the zip's path on the clipboard", async () => {
      const text = await clipboardText(run.env);
      return text.endsWith(".zip") ? text : null;
    });
    assert.ok(path.isAbsolute(zip), zip);
    await checkZip(zip, names);

    // One file from its menu: its own exported path.
    await waitFor('"Preparar para upload externo" of foto.jpg', () =>
      session.execute(
        `const row = [...document.querySelectorAll(".library-browser li[data-entry-id]")]
         .find((li) => li.querySelector(".entry-name")?.textContent === "foto.jpg");
       row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 200, clientY: 200 }));
       const item = [...document.querySelectorAll('[role="menuitem"]')]
         .find((e) => e.textContent === "Preparar para upload externo");
       if (!item) return false;
       item.click();
       return true;`,
      ),
    );
    await pageSays(session, "Caminho copiado");
    const file = await waitFor("the file's path on the clipboard", async () => {
      const text = await clipboardText(run.env);
      return text.endsWith("foto.jpg") ? text : null;
    });
    assert.equal(sha256(fs.readFileSync(file)), (await tenantFile("foto.jpg")).content.sha256);
    assert.notEqual(path.dirname(file), path.dirname(zip), "two exports shared one folder");

    // "Compactar no SharePoint" with the name it offers: the zip is in the folder shown.
    await select(session, names);
    await session.click(await session.find('.selection-bar button[aria-label="Compactar no SharePoint"]'));
    await session.click(await waitFor("the zip dialog", () => session.findButton("Compactar")));
    const made = await waitFor(
      "the zip's notification",
      () =>
        session.execute(
          `return document.body.innerText.match(/"([^"]+\\.zip)" salvo na pasta atual\\./)?.[1] ?? null;`,
        ),
      WAIT_MS,
    );
    const uploaded = path.join(run.root, "uploaded.zip");
    fs.writeFileSync(uploaded, await fakeFileBytes(made));
    await checkZip(uploaded, names);
  }));
