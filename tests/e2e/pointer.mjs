// What the tests that drag between the program and another program share: the real pointer of
// the run's display (xdotool), a small helper program of the test's own with its output lines,
// and where a place of the page is on the screen.
import { execFileSync, spawn } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

export function xdotool(env, ...args) {
  execFileSync("xdotool", args, { env });
}

// Moves the pointer from one screen point to another in `steps` moves, as a hand would (past
// GTK's drag threshold with the first ones).
export function movePointer(env, from, to, steps = 12) {
  for (let i = 1; i <= steps; i += 1) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
    xdotool(env, "mousemove", String(x), String(y));
  }
}

// A Python helper of this folder (a drag source, a drop target) on the run's display, with the
// lines it printed so far; `stop()` ends it and resolves once it has gone.
export function startHelper(env, script, args) {
  const proc = spawn("/usr/bin/python3", [path.join(here, script), ...args.map(String)], {
    env,
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = [];
  let rest = "";
  proc.stdout.setEncoding("utf8");
  proc.stdout.on("data", (chunk) => {
    const parts = (rest + chunk).split("\n");
    rest = parts.pop();
    lines.push(...parts.filter(Boolean));
  });
  const ended = new Promise((resolve) => proc.once("exit", resolve));
  return {
    lines,
    async stop() {
      proc.kill("SIGTERM");
      await ended;
    },
  };
}

// The screen point of a point of the page (CSS pixels of the main window's view): the window's
// inner position plus the point at the window's scale.
export async function screenPoint(session, point) {
  const inner = await session.invoke("shell", "window.inner_position");
  if (!inner.ok) throw new Error(`window.inner_position: ${JSON.stringify(inner)}`);
  const scale = (await session.invoke("shell", "window.scale_factor")).value ?? 1;
  return {
    x: Math.round(inner.value.x + point.x * scale),
    y: Math.round(inner.value.y + point.y * scale),
  };
}
