// A small WebDriver client for WebKitWebDriver driving the program itself.
import { spawn } from "node:child_process";
import net from "node:net";

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

// The port is found free and then handed over, so another process can take it in between; the
// driver then ends at once ("Unable to listen") and is started again on another port.
export async function startDriver(env) {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const proc = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "inherit", "inherit"] });
    let exited = false;
    const ended = new Promise((resolve) => proc.once("exit", resolve)).then(() => (exited = true));
    const base = `http://127.0.0.1:${port}`;
    try {
      await waitFor("WebKitWebDriver", async () => exited || (await fetch(`${base}/status`)).ok, 30000);
    } catch (e) {
      proc.kill();
      await ended;
      throw e;
    }
    if (!exited) return { base, proc };
    if (attempt >= 5) throw new Error(`WebKitWebDriver ended at start ${attempt} times (last port ${port})`);
  }
}

async function call(base, method, path, body) {
  const r = await fetch(`${base}${path}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    // A program that ends before the driver reaches it would leave the call hanging.
    signal: AbortSignal.timeout(60000),
  });
  const json = await r.json();
  if (!r.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

export class Session {
  static async create(base, binary, args) {
    const value = await call(base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    return new Session(base, value.sessionId);
  }
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }
  title() {
    return call(this.base, "GET", `/session/${this.id}/title`);
  }
  execute(script, args = []) {
    return call(this.base, "POST", `/session/${this.id}/execute/sync`, { script, args });
  }
  executeAsync(script, args = []) {
    return call(this.base, "POST", `/session/${this.id}/execute/async`, { script, args });
  }
  // Elements, found by CSS selector or XPath, clicked and typed into as a person would.
  async find(selector, using = "css selector") {
    const value = await call(this.base, "POST", `/session/${this.id}/element`, { using, value: selector });
    // The driver's own name for element references (not the one the standard uses).
    [this.elementKey] = Object.keys(value);
    return Object.values(value)[0];
  }
  findButton(text) {
    return this.find(`//button[normalize-space(.)=${JSON.stringify(text)}]`, "xpath");
  }
  click(element) {
    return call(this.base, "POST", `/session/${this.id}/element/${element}/click`, {});
  }
  type(element, text) {
    return call(this.base, "POST", `/session/${this.id}/element/${element}/value`, { text });
  }
  // WebDriver's screenshot of the session's web view: a PNG picture, base64-encoded.
  screenshot() {
    return call(this.base, "GET", `/session/${this.id}/screenshot`);
  }
  // Moves the session into the inner frame of a frame element (found in the current frame), or
  // back to the window's page with no element.
  frame(element) {
    const id = element === undefined ? null : { [this.elementKey]: element };
    return call(this.base, "POST", `/session/${this.id}/frame`, { id });
  }
  // Sends one bridge call from the page, as the page's host module does.
  invoke(kind, name, args = {}) {
    return this.executeAsync(
      `const [kind, name, args, done] = arguments;
       const id = String(Math.floor(Math.random() * 1e9));
       const onReply = (e) => {
         const space = e.eventPhase === Event.AT_TARGET && typeof e.detail === "string" ? e.detail.indexOf(" ") : -1;
         if (space < 0 || e.detail.slice(0, space) !== id) return;
         window.removeEventListener("brivanta:reply", onReply);
         const reply = JSON.parse(e.detail.slice(space + 1));
         done({ ok: reply.ok, value: reply.value, error: reply.error });
       };
       window.addEventListener("brivanta:reply", onReply);
       window.dispatchEvent(new CustomEvent("brivanta:invoke", { detail: id + " " + JSON.stringify({ kind, name, args }) }));`,
      [kind, name, args],
    );
  }
  async close() {
    try {
      await call(this.base, "DELETE", `/session/${this.id}`);
    } catch {
      // the program may already have ended
    }
  }
}

export async function waitFor(what, fn, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, 150));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
}

// One WebDriver call of the session (`suffix` below /session/{id}); its value, or an error.
export async function driverCall(session, method, suffix, body) {
  const response = await fetch(`${session.base}/session/${session.id}${suffix}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(60000),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${suffix}: ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

// Switches the session to the web view of the program's window with that label; the handle it was
// on before.
export async function switchToWindow(session, label) {
  const before = await driverCall(session, "GET", "/window");
  const handles = await driverCall(session, "GET", "/window/handles");
  for (const handle of handles) {
    await driverCall(session, "POST", "/window", { handle });
    const found = await session.execute("return window.__BRIVANTA_HOST__ ? window.__BRIVANTA_HOST__.label : null;");
    if (found === label) return before;
  }
  await driverCall(session, "POST", "/window", { handle: before });
  throw new Error(`no web view of the window "${label}" among ${handles.length} handles`);
}
