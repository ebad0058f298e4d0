// What the file-dialog tests share: a signed-in program with a connected site, real GTK file
// dialogs of another program (zenity), and requests to the program's WebDAV drive.
import { execFile, spawn } from "node:child_process";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { waitFor } from "./harness.mjs";

export const execFileAsync = promisify(execFile);

export const FAKE_API = "http://localhost:17801";
export const FAKE_TOKEN = "fake-access-token";
export const DOCUMENTOS_ID = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

// Signs the fixture user in through the in-app window and connects Financeiro; the page then
// pushes its token and libraries into the host. Answers the WebDAV server's port.
// The waits are long: on a busy machine the sign-in window and the first Graph calls take time.
const SIGN_IN_MS = 90000;
export async function signInWithLibraries(session) {
  const email = await waitFor("the sign-in screen", () => session.find("#login-email"), SIGN_IN_MS);
  await session.type(email, "ana.souza@contoso.com");
  await session.click(await session.findButton("Entrar com Microsoft"));
  const site = await waitFor("the connect-site screen", () => session.find(".connect-site input"), SIGN_IN_MS);
  await session.type(site, "https://contoso.sharepoint.com/sites/Financeiro");
  await session.click(await session.findButton("Conectar site"));
  await waitFor("the libraries", () => session.find('nav[aria-label="Bibliotecas"] li'), SIGN_IN_MS);
  return waitFor(
    "the WebDAV port",
    async () => (await session.invoke("command", "webdav_get_port")).value || null,
    SIGN_IN_MS,
  );
}

// A file dialog of another program on the test's display; `close()` ends it and resolves once
// its process has gone (its window with it); `chosen` resolves with what it printed (the path
// the user picked) once it ended by itself.
export function showDialog(env, args) {
  const proc = spawn("zenity", ["--file-selection", ...args], { env, stdio: ["ignore", "pipe", "ignore"] });
  const out = [];
  proc.stdout.on("data", (c) => out.push(c));
  const ended = new Promise((resolve) => proc.once("close", (code) => resolve(code)));
  return {
    chosen: ended.then((code) => ({ code, path: Buffer.concat(out).toString("utf8").replace(/\n$/, "") })),
    async close() {
      proc.kill("SIGTERM");
      await ended;
    },
  };
}

// What a file dialog titled `title` shows, read over the accessibility bus (file_dialog.py):
// "places" (its sidebar's labels), "place" with a label (that place's screen centre), "files"
// (the names of its file list). Null while no such dialog shows.
const FILE_DIALOG_PY = path.join(path.dirname(fileURLToPath(import.meta.url)), "file_dialog.py");
export async function dialogShows(env, command, title, ...args) {
  const { stdout } = await execFileAsync("/usr/bin/python3", [FILE_DIALOG_PY, command, title, ...args], { env });
  return JSON.parse(stdout);
}

// The user's hand on the dialogs' display (xdotool): a click at a point, keys into the window
// titled `title`, text typed there.
export async function clickAt(env, [x, y]) {
  await execFileAsync("xdotool", ["mousemove", String(x), String(y), "click", "1"], { env });
}
export async function pressKeys(env, title, ...keys) {
  const { stdout } = await execFileAsync("xdotool", ["search", "--name", `^${title}$`], { env });
  const window = stdout.trim().split("\n")[0];
  await execFileAsync("xdotool", ["windowfocus", "--sync", window], { env });
  await execFileAsync("xdotool", ["key", "--clearmodifiers", ...keys], { env });
}
export async function typeText(env, text) {
  await execFileAsync("xdotool", ["type", "--clearmodifiers", "--delay", "20", text], { env });
}

// Requests to the drive as a WebDAV client makes them: node:http, not fetch(), which adds the
// browser's Sec-Fetch-Mode header that the drive refuses.
export class Drive {
  constructor(port) {
    this.port = port;
  }
  request(method, path, headers = {}) {
    return new Promise((resolve, reject) => {
      const req = http.request({ host: "127.0.0.1", port: this.port, method, path, headers }, (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
        res.on("error", reject);
      });
      req.on("error", reject);
      req.end();
    });
  }
  // The names the root listing shows (the root itself first).
  async rootNames() {
    const xml = (await this.request("PROPFIND", "/Brivanta/", { Depth: "1" })).body.toString("utf8");
    return [...xml.matchAll(/<D:displayname>([^<]*)<\/D:displayname>/g)].map((m) => m[1]);
  }
  get(path) {
    return this.request("GET", `/Brivanta/${path}`);
  }
}

// The bytes of a file of Financeiro/Documentos as the fake Graph serves them.
export async function fakeFileBytes(path) {
  const r = await fetch(`${FAKE_API}/v1.0/drives/${DOCUMENTOS_ID}/root:/${path}:/content`, {
    headers: { Authorization: `Bearer ${FAKE_TOKEN}` },
  });
  if (!r.ok) throw new Error(`the fake answered ${r.status} for ${path}`);
  return Buffer.from(await r.arrayBuffer());
}

// The mounts gio lists on the test's session bus: "Mount(0): NAME -> ADDRESS" lines.
export async function gioMounts(env) {
  const { stdout } = await execFileAsync("gio", ["mount", "-l"], { env });
  return [...stdout.matchAll(/^Mount\(\d+\): (.*) -> (\S+)$/gm)].map((m) => ({ name: m[1], address: m[2] }));
}
