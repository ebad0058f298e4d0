// Reaches the program's tray menu through the D-Bus menu the AppIndicator exports.
import { execFileSync } from "node:child_process";

const gdbus = (...args) =>
  execFileSync("gdbus", args, { encoding: "utf8", timeout: 10000, stdio: ["ignore", "pipe", "pipe"] });

export function findTrayMenu(appId) {
  const path = `/org/ayatana/NotificationItem/${appId.replace(/[^A-Za-z0-9]/g, "_")}/Menu`;
  const names = gdbus(
    "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
    "--method", "org.freedesktop.DBus.ListNames",
  ).match(/':[0-9.]+'/g) ?? [];
  for (const quoted of names) {
    const name = quoted.slice(1, -1);
    try {
      const xml = gdbus(
        "call", "--session", "--timeout", "2", "--dest", name, "--object-path", path,
        "--method", "org.freedesktop.DBus.Introspectable.Introspect",
      );
      if (xml.includes("com.canonical.dbusmenu")) return { name, path };
    } catch {
      // not this connection
    }
  }
  return null;
}

// The menu's top-level entries in order: { id, label } or { id, separator: true }.
export function trayEntries(menu) {
  const layout = gdbus(
    "call", "--session", "--dest", menu.name, "--object-path", menu.path,
    "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]",
  );
  if (process.env.TRAY_DEBUG) console.error(layout);
  const entries = [];
  for (const m of layout.matchAll(/<\((\d+), \{([^}]*)\}, (?:@av )?\[\]\)>/g)) {
    const props = m[2];
    const label = props.match(/'label': <'([^']*)'>/);
    entries.push(
      props.includes("'separator'") ? { id: Number(m[1]), separator: true } : { id: Number(m[1]), label: label?.[1] },
    );
  }
  return entries;
}

export function clickTray(menu, id) {
  gdbus(
    "call", "--session", "--dest", menu.name, "--object-path", menu.path,
    "--method", "com.canonical.dbusmenu.Event", String(id), "clicked", "<0>", "0",
  );
}
