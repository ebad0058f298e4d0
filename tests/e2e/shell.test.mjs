// The program's shell: started by WebKitWebDriver with --automation, the page served from the
// embedded table, commands round-tripping over the bridge, the hand-over of a second launch,
// close-to-tray, the tray menu, and the orderly exit with its clean-up.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { waitFor, wholeProgramRun } from "./harness.mjs";
import { clickTray, findTrayMenu, trayEntries } from "./tray.mjs";

const run = wholeProgramRun();
const dragCache = () => path.join(run.env.XDG_DATA_HOME, "brivanta", "drag-cache");

test("page, commands, second launch, close-to-tray and exit", async () => {
  const app = await run.launch();
  const { session } = app;

  // The page comes from the embedded table and reaches the host.
  const page = await session.execute(
    "return { lang: document.documentElement.lang, roots: document.querySelectorAll('#root').length, url: location.href };",
  );
  assert.deepEqual(page, { lang: "pt-BR", roots: 1, url: "brivanta://localhost/index.html" });
  const health = await session.invoke("command", "health_check");
  assert.equal(health.ok, true);
  assert.equal(health.value, "ok");
  const unknown = await session.invoke("command", "Health_check ");
  assert.equal(unknown.ok, false);
  assert.equal(unknown.error, "command Health_check  not found");
  const info = await session.invoke("shell", "app.info");
  assert.deepEqual(info.value, { name: "Brivanta", version: "2.0.79" });
  await waitFor("the page to render", async () =>
    (await session.execute("return document.getElementById('root').childElementCount;")) > 0,
  );

  // Emoji (the what's-new dialog's icons, names holding emoji) are drawn in colour by the emoji
  // font in the page's own font, not as empty boxes.
  const colouredPixels = await session.execute(
    `const canvas = document.createElement("canvas");
     canvas.width = canvas.height = 64;
     const context = canvas.getContext("2d");
     context.font = "48px " + getComputedStyle(document.body).fontFamily;
     context.textBaseline = "top";
     context.fillStyle = "black";
     context.fillText("\u{1F680}", 4, 4);
     const data = context.getImageData(0, 0, 64, 64).data;
     let coloured = 0;
     for (let i = 0; i < data.length; i += 4) {
       const channels = [data[i], data[i + 1], data[i + 2]];
       if (data[i + 3] > 0 && Math.max(...channels) - Math.min(...channels) > 60) coloured++;
     }
     return coloured;`,
  );
  assert.ok(colouredPixels > 100, `the rocket emoji has ${colouredPixels} coloured pixels: no emoji font?`);

  // The page runs under the content-security policy sent with it.
  const violation = await session.executeAsync(
    `const done = arguments[0];
     document.addEventListener("securitypolicyviolation", (e) => done(e.violatedDirective), { once: true });
     fetch("https://other-company.example/").catch(() => {});
     setTimeout(() => done("none"), 3000);`,
  );
  assert.equal(violation, "connect-src");

  // What the program keeps of the user's work is the user's alone: the web view's cache folder
  // (its copies of pages and files) and the log.
  const logged = await session.invoke("command", "debug_log", { message: "[e2e] modes" });
  assert.equal(logged.ok, true, JSON.stringify(logged));
  const mode = (file) => (fs.statSync(file).mode & 0o777).toString(8);
  assert.equal(mode(path.join(run.env.XDG_CACHE_HOME, "br.com.brivanta.desktop")), "700");
  assert.equal(mode(logged.value), "600");

  // Closing "main" with close-to-tray on hides it.
  await session.invoke("shell", "window.close");
  await waitFor("main hidden", async () => (await session.invoke("shell", "window.is_visible")).value === false);

  // A second launch hands over, exits 0 and brings "main" back.
  const second = spawnSync(run.binary, ["--ignored-argument"], { env: run.env, timeout: 30000 });
  assert.equal(second.status, 0, `second launch: ${second.stderr}`);
  await waitFor("main shown", async () => (await session.invoke("shell", "window.is_visible")).value === true);

  // With close-to-tray off, closing "main" cleans up and ends the program with 0, leaving no
  // process of its own behind.
  fs.mkdirSync(path.join(dragCache(), "item"), { recursive: true });
  assert.equal((await session.invoke("command", "set_close_to_tray", { enabled: false })).ok, true);
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
  assert.equal(fs.existsSync(dragCache()), false);
});

test("tray menu: abrir brings main back, sair cleans up and exits 0", async () => {
  const app = await run.launch();
  const { session } = app;
  const menu = await waitFor("the tray menu on D-Bus", () => findTrayMenu("br.com.brivanta.desktop"));
  const entries = trayEntries(menu);
  assert.deepEqual(
    entries.map((e) => (e.separator ? "-" : e.label)),
    ["Abrir Brivanta", "-", "Sair"],
  );

  await session.invoke("shell", "window.hide");
  await waitFor("main hidden", async () => (await session.invoke("shell", "window.is_visible")).value === false);
  clickTray(menu, entries[0].id);
  await waitFor("main shown", async () => (await session.invoke("shell", "window.is_visible")).value === true);

  fs.mkdirSync(dragCache(), { recursive: true });
  clickTray(menu, entries[2].id);
  assert.equal(await app.exited(), "0");
  assert.equal(fs.existsSync(dragCache()), false);
});
