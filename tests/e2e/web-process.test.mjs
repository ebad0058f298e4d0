// The pages' web process killed under the program (as a crash of WebKit's web process would end
// it; WebKitGTK names no process per web view, so every web process of the program goes): each
// window loads its page again from the start with the saved session, the main window shows the
// library and says once that it was reloaded, the office-save window shows the request that still
// waits; a second end within a minute shows the program's failure page, whose "Recarregar" loads
// the page again; when the failure page's own process ends, the windows are left as they are
// until the tray's "Abrir Brivanta" loads them again. The driver ends its session when a page's
// process ends, so after the kill the windows are read and pressed over the accessibility bus
// (page_a11y.py) and the program is ended from its tray menu.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { signInToFinanceiro, waitFor, wholeProgramRun } from "./harness.mjs";
import { switchToWindow } from "./webdriver.mjs";
import { describeProcesses, processesWith } from "./processes.mjs";
import { clickTray, findTrayMenu, trayEntries } from "./tray.mjs";

const run = wholeProgramRun();
const A11Y = path.join(path.dirname(fileURLToPath(import.meta.url)), "page_a11y.py");
const MAIN = "Brivanta";
const OFFICE_SAVE = "Salvar no Brivanta";

// The add-in's request; its reply comes once the user has answered in the office-save window.
function askWhereToSave(fields) {
  const { port, token } = JSON.parse(fs.readFileSync(path.join(run.env.XDG_DATA_HOME, "Brivanta", "ipc.json"), "utf8"));
  const response = fetch(`http://127.0.0.1:${port}/save-target`, {
    method: "POST",
    headers: { "content-type": "application/json", "x-brivanta-token": token },
    body: JSON.stringify({ source: "button", ...fields }),
    signal: AbortSignal.timeout(240000),
  }).then((r) => r.json());
  response.catch(() => {});
  return response;
}

const programProcesses = (app) => processesWith(`BRIVANTA_E2E_LAUNCH=${app.exitFile}`);
const webProcesses = (app) => programProcesses(app).filter((p) => /WebKitWebProcess/.test(p.command));

// Kills every web process of the program and waits until a new one runs (unless told not to).
async function killWebProcesses(app, { waitForNew = true } = {}) {
  const killed = webProcesses(app);
  assert.ok(killed.length > 0, "the program runs a web process");
  for (const p of killed) process.kill(p.pid, "SIGKILL");
  if (!waitForNew) return;
  const old = new Set(killed.map((p) => p.pid));
  await waitFor("a new web process", () => webProcesses(app).some((p) => !old.has(p.pid)), 60000).catch((error) => {
    throw new Error(`${error.message}; running: ${describeProcesses(programProcesses(app))}`);
  });
}

async function a11y(...args) {
  const { stdout } = await promisify(execFile)("/usr/bin/python3", [A11Y, ...args.map(String)], {
    env: run.env,
    timeout: 60000,
  });
  return JSON.parse(stdout);
}
// Waits until the window titled `title` shows every one of `wanted` within its names and texts.
async function windowShows(pid, title, wanted, timeoutMs = 90000) {
  let last = null;
  await waitFor(
    `the window "${title}" showing ${JSON.stringify(wanted)}`,
    async () => {
      last = (await a11y("texts", pid))?.find((w) => w.title === title)?.texts ?? null;
      return last !== null && wanted.every((text) => last.some((shown) => shown.includes(text)));
    },
    timeoutMs,
  ).catch((error) => {
    throw new Error(`${error.message}; it shows: ${JSON.stringify(last)}`);
  });
}

const readLog = () => fs.readFileSync(path.join(run.env.XDG_DATA_HOME, "Brivanta", "logs", "brivanta.log"), "utf8");

// Kills the pages' web process, once each page shows, until the main window shows the failure page.
async function killUntilTheFailurePage(app, pid) {
  for (let kill = 1; ; kill++) {
    let texts = [];
    await waitFor("a page in the main window", async () => {
      texts = (await a11y("texts", pid))?.find((w) => w.title === MAIN)?.texts ?? [];
      return texts.includes("Bibliotecas") || texts.includes("Recarregar");
    }, 90000);
    if (texts.includes("Recarregar")) return;
    assert.ok(kill <= 3, "the failure page after ends seconds apart");
    await killWebProcesses(app);
  }
}

const libraryShown = (session) =>
  waitFor("the library", () => session.find('nav[aria-label="Bibliotecas"] li'), 60000);

test("a new user signs in and connects the site", async () => {
  const app = await run.launch();
  await signInToFinanceiro(app.session);
  await libraryShown(app.session);
  await app.session.invoke("command", "set_close_to_tray", { enabled: false });
  await app.session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});

test("killed web processes: both windows load again; a second end within a minute shows the failure page; its end leaves them until asked", async () => {
  const app = await run.launch();
  const { session } = app;
  const pid = programProcesses(app).find((p) => p.command.startsWith(run.binary)).pid;
  await libraryShown(session);
  await session.invoke("command", "set_close_to_tray", { enabled: false });
  // A folder is shown.
  await waitFor("the folder Projetos opened", () =>
    session.execute(
      `const name = [...document.querySelectorAll(".library-browser .entry-name")]
         .find((e) => e.textContent === "Projetos");
       if (!name) return false;
       name.click();
       return true;`,
    ),
  );
  await waitFor("the folder's entries", () =>
    session.execute(
      `return [...document.querySelectorAll(".library-browser .entry-name")].some((e) => e.textContent === "2024");`,
    ),
  );
  // A save request waits in the office-save window.
  await waitFor("the IPC endpoint's file", () => fs.existsSync(path.join(run.env.XDG_DATA_HOME, "Brivanta", "ipc.json")));
  const reply = askWhereToSave({ app: "word", fileName: "Plano.docx", fullName: "/home/ana/Plano.docx" });
  await switchToWindow(session, "office-save");
  await waitFor(
    "the waiting request in the office-save window",
    async () =>
      (await session.execute(`return document.querySelector('input[placeholder="Documento.docx"]')?.value ?? null;`)) ===
      "Plano.docx",
    60000,
  );

  await killWebProcesses(app);
  // Each window starts again from its start step, with the saved session: the main one shows the
  // library and says it was reloaded; the office-save one asks for the request again and shows it.
  await windowShows(pid, MAIN, ["Bibliotecas", "Documentos", "Projetos", "2024"]);
  // Said once: a notification (its toast may have gone by now), in the notifications' panel.
  assert.equal(await a11y("press", pid, MAIN, "Notificações"), true);
  await windowShows(pid, MAIN, ["Janela recarregada", "A página desta janela parou de funcionar e foi carregada de novo."]);
  await windowShows(pid, OFFICE_SAVE, ["Plano.docx"]);
  const log = fs.readFileSync(path.join(run.env.XDG_DATA_HOME, "Brivanta", "logs", "brivanta.log"), "utf8");
  assert.match(log, /\[window\] the page of `main` ended \(crashed\): loading it again/);
  assert.match(log, /\[window\] the page of `office-save` ended \(crashed\): loading it again/);
  assert.equal(await a11y("press", pid, OFFICE_SAVE, "Cancelar"), true);
  assert.deepEqual(await reply, { action: "cancel" });

  // Ends seconds apart (however long the reloads above took): the failure page instead of a
  // loop; "Recarregar" loads the page. A web process is killed only once its page shows: WebKit
  // ends the program when one ends while it is still starting.
  await killUntilTheFailurePage(app, pid);
  assert.match(readLog(), /\[window\] the page of `main` ended \(crashed\): it ended twice within a minute, showing brivanta:\/\/localhost\/page-failed\.html/);
  assert.equal(await a11y("press", pid, MAIN, "Recarregar"), true);
  await windowShows(pid, MAIN, ["Bibliotecas", "Documentos"]);

  // The failure page's own process ends too (as when no web process can start): the windows are
  // left as they are, said once for both, and no web process is started for them.
  await killUntilTheFailurePage(app, pid);
  const leftLine = /\[window\] the page of `[a-z-]+` ended \(crashed\): it showed the failure page; the windows of its web process are left as they are/g;
  const before = new Set(webProcesses(app).map((p) => p.pid));
  await killWebProcesses(app, { waitForNew: false });
  await waitFor("the windows left as they are", () => (readLog().match(leftLine) ?? []).length === 1, 60000);
  assert.deepEqual(webProcesses(app).filter((p) => !before.has(p.pid)), [], "no web process started after the end");

  // "Abrir Brivanta" loads them again, with no more than one new web process a minute: the wait
  // it logs, then one new process for both windows.
  const menu = await waitFor("the tray menu on D-Bus", () => findTrayMenu("br.com.brivanta.desktop"));
  const asked = Date.now();
  clickTray(menu, trayEntries(menu).find((e) => e.label === "Abrir Brivanta").id);
  const waitLine = /\[window\] the windows left as they were load again in (\d+) s/;
  const wait = Number((await waitFor("the wait before loading again", () => readLog().match(waitLine), 30000))[1]);
  const started = new Map();
  const watch = setInterval(() => {
    for (const p of webProcesses(app)) if (!started.has(p.pid)) started.set(p.pid, Date.now());
  }, 100);
  try {
    await windowShows(pid, MAIN, ["Bibliotecas", "Documentos"], 90000 + wait * 1000);
  } finally {
    clearInterval(watch);
  }
  assert.equal(started.size, 1, `one web process for both windows: ${describeProcesses(webProcesses(app))}`);
  assert.ok([...started.values()][0] >= asked + (wait - 1) * 1000, "not started before the minute was over");
  assert.equal((readLog().match(leftLine) ?? []).length, 1);
  for (const label of ["main", "office-save"]) {
    assert.ok(
      readLog().includes(`[window] loading the page of \`${label}\` again, as asked: brivanta://localhost/index.html?reloadedAfterFailure=1`),
      `${label} loaded again`,
    );
  }

  clickTray(menu, trayEntries(menu).find((e) => e.label === "Sair").id);
  assert.equal(await app.exited(), "0");
});
