// What every whole-program test file shares: a temporary home, a display (Xvfb) and a private
// D-Bus session of its own, WebKitWebDriver, the fake services on their fixed ports, the launch of
// the program and its exit, the check that no process of a launch outlives the program, and the
// clean-up once every process of the run has ended. See README.md in this folder.
import { before, after } from "node:test";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

import { startFakeServices } from "../fakes/client.mjs";
import { describeProcesses, processesWith, removeTree, stopChild, waitForProcessesToEnd } from "./processes.mjs";
import { Session, startDriver, waitFor } from "./webdriver.mjs";

export { waitFor } from "./webdriver.mjs";

// How long the program's own processes (its WebKit web and network processes, anything it
// started) may take to end after the program itself: longer is a fault of the program's exit.
export const PROGRAM_PROCESSES_END_MS = 10000;
// How long the clean-up waits for the rest of the run (driver, fake services, bus services).
const RUN_PROCESSES_END_MS = 30000;

export const binary = path.resolve(process.argv[2] ?? process.env.BRIVANTA_BINARY ?? "build/test/brivanta");

// The first line a child writes on the given stream, within `timeoutMs`.
function firstLine(child, stream, what, timeoutMs) {
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: stream });
    const finish = (error, line) => {
      clearTimeout(timer);
      lines.close();
      child.off("exit", onExit);
      if (error) reject(error);
      else resolve(line);
    };
    const onExit = (code) => finish(new Error(`${what} ended (${code}) before it started`));
    const timer = setTimeout(() => finish(new Error(`${what} did not start within ${timeoutMs} ms`)), timeoutMs);
    lines.once("line", (line) => finish(null, line.trim()));
    child.once("exit", onExit);
  });
}

// Xvfb picks a free display itself (-displayfd), so that runs side by side never race for one.
export async function startDisplay() {
  const proc = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const number = await firstLine(proc, proc.stdio[3], "Xvfb", 30000);
  return { proc, display: `:${number}` };
}

// A private session bus; the services it starts inherit `env`, so they count as the run's.
async function startBus(env) {
  const proc = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    env,
    stdio: ["ignore", "pipe", "inherit"],
  });
  const address = await firstLine(proc, proc.stdout, "dbus-daemon", 30000);
  proc.stdout.resume();
  return { proc, address };
}

function kill(pid, signal) {
  try {
    process.kill(pid, signal);
  } catch {
    // ended meanwhile
  }
}

// One run of a test file: registers the before and after hooks of the file. Each launch of the
// program during the run shares the run's home, so that what one test saves the next one finds.
// `fakeServices: false` leaves the fixed ports to the test (run.startFakes() starts them).
export function wholeProgramRun({ fakeServices = true } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "brivanta-e2e-"));
  const marker = `HOME=${root}`;
  const env = {
    ...process.env,
    HOME: root,
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CONFIG_HOME: path.join(root, "config"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    XDG_RUNTIME_DIR: path.join(root, "run"),
    GVFS_DISABLE_FUSE: "1",
  };
  for (const d of ["data", "config", "cache", "run"]) fs.mkdirSync(path.join(root, d), { mode: 0o700 });

  // The driver starts this wrapper, which marks the program's environment with its launch (so
  // its processes can be told from the rest of the run), sets the NAME=value arguments that come
  // before the program's own, and records its exit code.
  const launcher = path.join(root, "launch.sh");
  fs.writeFileSync(
    launcher,
    `#!/bin/sh\nexit_file="$1"; shift\n` +
      `while [ $# -gt 0 ] && [ "\${1#*=}" != "$1" ]; do export "$1"; shift; done\n` +
      `BRIVANTA_E2E_LAUNCH="$exit_file" "${binary}" "$@"\necho $? > "$exit_file"\n`,
    { mode: 0o755 },
  );

  let display;
  let bus;
  let driver;
  const homeDrivers = new Map();
  const launches = [];
  const run = {
    root,
    env,
    binary,
    fake: null,
    // The fake services on their fixed ports, as the test build reaches them.
    async startFakes() {
      run.fake = await startFakeServices({ fixed: true, startTimeoutMs: 30000 });
      return run.fake;
    },
    // Stops them: their ports refuse connections until startFakes().
    async stopFakes() {
      await run.fake?.stop();
      run.fake = null;
    },
    // Starts the program through the driver and waits for its page. `home`: a home of its own
    // under the run's (its own data, settings and runtime folder, so no hand-over to a program
    // running in the run's home) on the same display and session bus: another instance beside it.
    async launch({ home } = {}) {
      const exitFile = path.join(root, `exit-${launches.length + 1}`);
      launches.push(exitFile);
      const args = [exitFile];
      if (home) {
        const dir = path.join(root, "homes", home);
        const dirs = { XDG_DATA_HOME: "data", XDG_CONFIG_HOME: "config", XDG_CACHE_HOME: "cache", XDG_RUNTIME_DIR: "run" };
        args.push(`HOME=${dir}`);
        for (const [name, sub] of Object.entries(dirs)) {
          fs.mkdirSync(path.join(dir, sub), { recursive: true, mode: 0o700 });
          args.push(`${name}=${path.join(dir, sub)}`);
        }
      }
      // A driver runs one session at a time: each other home has its own.
      let by = driver;
      if (home) {
        if (!homeDrivers.has(home)) homeDrivers.set(home, await startDriver(env));
        by = homeDrivers.get(home);
      }
      const session = await Session.create(by.base, launcher, [...args, "--automation"]);
      await waitFor("the page", async () => (await session.title()) === "Brivanta Desktop", 60000);
      return new Launch(session, exitFile);
    },
  };

  before(async () => {
    display = await startDisplay();
    env.DISPLAY = display.display;
    bus = await startBus(env);
    env.DBUS_SESSION_BUS_ADDRESS = bus.address;
    // This process's own D-Bus calls (the tray menu) go to the same bus.
    process.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
    driver = await startDriver(env);
    if (fakeServices) await run.startFakes();
  });

  after(async () => {
    // A program a failed test left running is ended first; its own processes follow it.
    for (const exitFile of launches) {
      for (const p of processesWith(`BRIVANTA_E2E_LAUNCH=${exitFile}`)) {
        if (p.command.startsWith(binary)) kill(p.pid, "SIGTERM");
      }
    }
    for (const exitFile of launches) await waitForProcessesToEnd(`BRIVANTA_E2E_LAUNCH=${exitFile}`, RUN_PROCESSES_END_MS);
    await stopChild(driver?.proc);
    for (const d of homeDrivers.values()) await stopChild(d.proc);
    await run.stopFakes();
    // The bus's services (accessibility, gvfs) end with the bus.
    await stopChild(bus?.proc);
    let left = await waitForProcessesToEnd(marker, RUN_PROCESSES_END_MS);
    if (left.length > 0) {
      console.error(`processes of the run still running, now killed: ${describeProcesses(left)}`);
      for (const p of left) kill(p.pid, "SIGKILL");
      await waitForProcessesToEnd(marker, RUN_PROCESSES_END_MS);
    }
    await stopChild(display?.proc);
    removeTree(root);
  });

  return run;
}

// One launch of the program.
class Launch {
  constructor(session, exitFile) {
    this.session = session;
    this.exitFile = exitFile;
  }

  // Waits for the program to end and answers its exit code (as text); fails when a process the
  // program started is still running PROGRAM_PROCESSES_END_MS after it.
  async exited() {
    const file = this.exitFile;
    const code = await waitFor(
      "the program to end",
      () => fs.existsSync(file) && fs.readFileSync(file, "utf8").trim(),
      30000,
    );
    const left = await waitForProcessesToEnd(`BRIVANTA_E2E_LAUNCH=${file}`, PROGRAM_PROCESSES_END_MS);
    await this.session.close();
    if (left.length > 0) {
      throw new Error(`processes of the program outlived it by ${PROGRAM_PROCESSES_END_MS} ms: ${describeProcesses(left)}`);
    }
    return code;
  }
}

/**
 * The fake tenant's default fixture with a folder `name` of `count` generated text files
 * ("item-0001.txt" on) at the root of Financeiro's first library.
 */
export function fixtureWithLongFolder(name, count, seed) {
  const file = path.join(path.dirname(fileURLToPath(import.meta.url)), "../fakes/fixtures/default.json");
  const data = JSON.parse(fs.readFileSync(file, "utf8"));
  const drive = data.sites.find((s) => s.name === "Financeiro")?.drives[0];
  if (drive === undefined) throw new Error("no Financeiro library in the fixture");
  drive.items.push({ name, children: [], generate: { count, name: "item-{n:4}.txt", size: 100, seed } });
  return data;
}

/** Signs in as Ana and connects the Financeiro site, up to its library on screen. */
export async function signInToFinanceiro(session) {
  await session.type(await waitFor("the sign-in screen", () => session.find("#login-email")), "ana.souza@contoso.com");
  await session.click(await session.findButton("Entrar com Microsoft"));
  const site = await waitFor("the connect-site screen", () => session.find(".connect-site input"));
  await session.type(site, "https://contoso.sharepoint.com/sites/Financeiro");
  await session.click(await session.findButton("Conectar site"));
  await session.click(await waitFor("the what's new dialog", () => session.findButton("Entendi, vamos lá!")));
}

/**
 * Chooses `label` in the context menu of the listed entry `name`: the menu opened as a right
 * click does (React listens on the page's root), tried again until the entry and its menu are there.
 */
export async function fromRowMenu(session, name, label) {
  await waitFor(
    `"${label}" of ${name}`,
    () =>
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
    60000,
  );
}
