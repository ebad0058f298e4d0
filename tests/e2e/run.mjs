// The whole program under Xvfb: started by WebKitWebDriver with --automation, the page served
// from the embedded table, commands round-tripping over the bridge, the hand-over of a second
// launch, close-to-tray, and the orderly exit with its clean-up.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { clickTray, findTrayMenu, trayEntries } from "./tray.mjs";
import { Session, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.argv[2];
const root = fs.mkdtempSync(path.join(os.tmpdir(), "brivanta-e2e-"));
const env = {
  ...process.env,
  HOME: root,
  XDG_DATA_HOME: path.join(root, "data"),
  XDG_CONFIG_HOME: path.join(root, "config"),
  XDG_CACHE_HOME: path.join(root, "cache"),
  XDG_RUNTIME_DIR: path.join(root, "run"),
};
for (const d of ["data", "config", "cache", "run"]) fs.mkdirSync(path.join(root, d), { mode: 0o700 });

// The driver starts this wrapper, which records the program's exit code.
const launcher = path.join(root, "launch.sh");
fs.writeFileSync(
  launcher,
  `#!/bin/sh\nexit_file="$1"; shift\n"${binary}" "$@"\necho $? > "$exit_file"\n`,
  { mode: 0o755 },
);

let driver;
let fake;
let runs = 0;
async function launch() {
  runs += 1;
  const exitFile = path.join(root, `exit-${runs}`);
  const session = await Session.create(driver.base, launcher, [exitFile, "--automation"]);
  await waitFor("the page", async () => (await session.title()) === "Brivanta Desktop");
  return { session, exitFile };
}

async function exitCode(file) {
  return waitFor("the program to end", () => fs.existsSync(file) && fs.readFileSync(file, "utf8").trim(), 15000);
}

before(async () => {
  driver = await startDriver(env);
  // The test build reaches the fake services on their fixed ports.
  const server = path.join(path.dirname(new URL(import.meta.url).pathname), "..", "fakes", "server.mjs");
  fake = spawn(process.execPath, [server, "--fixed", "--watch-stdin"], { stdio: ["pipe", "pipe", "inherit"] });
  await new Promise((resolve, reject) => {
    fake.stdout.once("data", resolve);
    fake.once("exit", () => reject(new Error("the fake services did not start")));
  });
});

after(() => {
  driver?.proc.kill();
  fake?.kill();
  // A web process of the last run can still be writing its shader cache for a moment.
  fs.rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

test("page, commands, second launch, close-to-tray and exit", async () => {
  const { session, exitFile } = await launch();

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

  // The page runs under the content-security policy sent with it.
  const violation = await session.executeAsync(
    `const done = arguments[0];
     document.addEventListener("securitypolicyviolation", (e) => done(e.violatedDirective), { once: true });
     fetch("https://other-company.example/").catch(() => {});
     setTimeout(() => done("none"), 3000);`,
  );
  assert.equal(violation, "connect-src");

  // Closing "main" with close-to-tray on hides it.
  await session.invoke("shell", "window.close");
  await waitFor("main hidden", async () => (await session.invoke("shell", "window.is_visible")).value === false);

  // A second launch hands over, exits 0 and brings "main" back.
  const second = spawnSync(binary, ["--ignored-argument"], { env, timeout: 20000 });
  assert.equal(second.status, 0, `second launch: ${second.stderr}`);
  await waitFor("main shown", async () => (await session.invoke("shell", "window.is_visible")).value === true);

  // With close-to-tray off, closing "main" cleans up and ends the program with 0.
  const dragCache = path.join(env.XDG_DATA_HOME, "brivanta", "drag-cache");
  fs.mkdirSync(path.join(dragCache, "item"), { recursive: true });
  assert.equal((await session.invoke("command", "set_close_to_tray", { enabled: false })).ok, true);
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await exitCode(exitFile), "0");
  assert.equal(fs.existsSync(dragCache), false);
  await session.close();
});

test("tray menu: abrir brings main back, sair cleans up and exits 0", async () => {
  const { session, exitFile } = await launch();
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

  const dragCache = path.join(env.XDG_DATA_HOME, "brivanta", "drag-cache");
  fs.mkdirSync(dragCache, { recursive: true });
  clickTray(menu, entries[2].id);
  assert.equal(await exitCode(exitFile), "0");
  assert.equal(fs.existsSync(dragCache), false);
  await session.close();
});

test("a new user signs in through the in-app window, connects a site and reaches its libraries", async () => {
  const { session, exitFile } = await launch();
  const libraries = () =>
    session.execute(
      `const nav = document.querySelector('nav[aria-label="Bibliotecas"]');
       return nav ? [...nav.querySelectorAll("li")].map((li) => li.textContent) : null;`,
    );

  // The sign-in screen: the page asks the host to sign in, the host opens its sign-in window on
  // the fake identity platform, which signs the fixture user in at once.
  const email = await waitFor("the sign-in screen", () => session.find("#login-email"));
  await session.type(email, "ana.souza@contoso.com");
  await session.click(await session.findButton("Entrar com Microsoft"));

  const site = await waitFor("the connect-site screen", () => session.find(".connect-site input"));
  assert.ok(fs.existsSync(path.join(env.XDG_DATA_HOME, "Brivanta", "auth.json")));
  assert.equal((await session.invoke("command", "auth_get_saved_username")).value, "ana.souza@contoso.com");
  await session.type(site, "https://contoso.sharepoint.com/sites/Financeiro");
  await session.click(await session.findButton("Conectar site"));

  // The main layout lists the site's libraries, read by the page from the fake Graph.
  const expected = JSON.stringify(["Documentos", "Contratos"]);
  await waitFor("the libraries", async () => JSON.stringify(await libraries()) === expected);
  // Styled as the stylesheet says: the dark palette's background on the body.
  const background = await session.execute("return getComputedStyle(document.body).backgroundColor;");
  assert.equal(background, "rgb(11, 18, 32)", "the page's stylesheet was not applied");
  const stateFile = path.join(env.XDG_CONFIG_HOME, "br.com.brivanta.desktop", "settings", "app-state.json");
  await waitFor("the saved state", () => fs.existsSync(stateFile) && JSON.parse(fs.readFileSync(stateFile, "utf8")).lastLibraryId);
  assert.equal(JSON.parse(fs.readFileSync(stateFile, "utf8")).lastActiveSiteName, "Financeiro");

  // A reload starts the page anew: the token comes back from the saved session, the site from the state.
  await session.execute("window.beforeReload = true; location.reload();");
  await waitFor(
    "the libraries after the reload",
    async () =>
      (await session.execute("return window.beforeReload === undefined;")) &&
      JSON.stringify(await libraries()) === expected,
  );

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await exitCode(exitFile), "0");
  await session.close();
});
