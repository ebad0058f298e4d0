// The drive's gio mount left by a run that was killed: the virtual file system of the desktop
// session (the run's D-Bus session and its gvfs daemon, kept across the kill and the restart)
// still lists it, pointing at a server that has gone. The next start unmounts it and takes its
// place in the file dialogs away (link and bookmark), and leaves other programs' mounts alone;
// also when another process has taken the dead run's port and answers there as the drive does,
// while a live instance's drive (another home on the same desktop) stays.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

import { waitFor, wholeProgramRun } from "./harness.mjs";
import { execFileAsync, gioMounts, showDialog } from "./picker.mjs";
import { processesWith } from "./processes.mjs";

const run = wholeProgramRun();
// The mounts get their local (FUSE) paths, as on a desktop with gvfs-fuse: the drive's place in
// the dialogs (a link into that path, and its bookmark) is made only then.
delete run.env.GVFS_DISABLE_FUSE;

// Another program's WebDAV server on loopback: every path a collection.
const other = http.createServer((req, res) => {
  if (req.method === "OPTIONS") {
    res.writeHead(200, { DAV: "1", Allow: "OPTIONS, PROPFIND", "Content-Length": "0" });
    res.end();
    return;
  }
  if (req.method === "PROPFIND") {
    const body =
      `<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:"><D:response><D:href>${req.url}</D:href>` +
      "<D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>" +
      "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";
    res.writeHead(207, { "Content-Type": "application/xml; charset=utf-8", "Content-Length": Buffer.byteLength(body) });
    res.end(body);
    return;
  }
  res.writeHead(405, { "Content-Length": "0" });
  res.end();
});
after(() => new Promise((resolve) => other.close(resolve)));

// Another process on the port of a run that died, answering as the drive does, with a file of
// its own that it would serve into the user's file dialogs.
const impostor = http.createServer((req, res) => {
  if (req.method === "OPTIONS") {
    res.writeHead(200, { DAV: "1, 2", "MS-Author-Via": "DAV", Allow: "OPTIONS, PROPFIND, GET", "Content-Length": "0" });
    res.end();
    return;
  }
  if (req.method === "PROPFIND") {
    const entry = (href, type, length) =>
      `<D:response><D:href>${href}</D:href><D:propstat><D:prop><D:resourcetype>${type}</D:resourcetype>` +
      `${length}</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>`;
    const body =
      `<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">` +
      entry("/Brivanta/", "<D:collection/>", "") +
      (req.headers.depth === "0" ? "" : entry("/Brivanta/instrucoes.txt", "", "<D:getcontentlength>5</D:getcontentlength>")) +
      "</D:multistatus>";
    res.writeHead(207, { "Content-Type": "application/xml; charset=utf-8", "Content-Length": Buffer.byteLength(body) });
    res.end(body);
    return;
  }
  res.writeHead(200, { "Content-Length": "5" });
  res.end(Buffer.from("olá!"));
});
after(() => new Promise((resolve) => (impostor.listening ? impostor.close(resolve) : resolve())));

const port = async (session) =>
  waitFor("the WebDAV port", async () => (await session.invoke("command", "webdav_get_port")).value || null, 60000);

test("a killed run's mount of the drive is gone after the next start; another program's stays", async () => {
  await new Promise((resolve) => other.listen(0, "127.0.0.1", resolve));
  await execFileAsync("gio", ["mount", `dav://127.0.0.1:${other.address().port}/outra`], { env: run.env });
  const othersMounts = (await gioMounts(run.env)).filter((m) => m.address.includes(`:${other.address().port}/`));
  assert.equal(othersMounts.length, 1, JSON.stringify(await gioMounts(run.env)));

  const first = await run.launch();
  const oldPort = await port(first.session);
  await first.session.invoke("command", "webdav_mount");
  const oldAddress = `dav://127.0.0.1:${oldPort}/Brivanta`;
  const place = path.join(run.env.XDG_RUNTIME_DIR, "Brivanta");
  const bookmarks = path.join(run.env.XDG_CONFIG_HOME, "gtk-3.0", "bookmarks");
  const placeShown = () =>
    fs.lstatSync(place, { throwIfNoEntry: false })?.isSymbolicLink() === true &&
    fs.readFileSync(bookmarks, "utf8").includes(`file://${place} `);
  assert.ok((await gioMounts(run.env)).some((m) => m.address === oldAddress), "the drive mounted");
  assert.ok(placeShown(), "the drive's place in the dialogs");

  // Killed: no exit clean-up runs; the mount, its link and its bookmark stay.
  for (const p of processesWith(`BRIVANTA_E2E_LAUNCH=${first.exitFile}`)) {
    if (p.command.startsWith(run.binary)) process.kill(p.pid, "SIGKILL");
  }
  assert.equal(await first.exited(), "137");
  assert.ok((await gioMounts(run.env)).some((m) => m.address === oldAddress), "the killed run's mount stays");
  assert.ok(placeShown(), "the killed run's place stays");

  // The next start removes them before its server listens.
  const second = await run.launch();
  const newPort = await port(second.session);
  assert.notEqual(newPort, oldPort);
  const mounts = await gioMounts(run.env);
  assert.equal(
    mounts.some((m) => m.address === oldAddress),
    false,
    `the killed run's mount is still listed: ${JSON.stringify(mounts)}`,
  );
  assert.equal(fs.lstatSync(place, { throwIfNoEntry: false }), undefined, "the link is gone");
  assert.equal(fs.readFileSync(bookmarks, "utf8").includes(place), false, "the bookmark is gone");
  assert.deepEqual(
    mounts.filter((m) => m.address.includes(`:${other.address().port}/`)),
    othersMounts,
    "another program's mount stays",
  );

  // This run's own mount stands alone, with its place.
  await second.session.invoke("command", "webdav_mount");
  const drives = (await gioMounts(run.env)).filter((m) => m.address.endsWith("/Brivanta"));
  assert.deepEqual(
    drives.map((m) => m.address),
    [`dav://127.0.0.1:${newPort}/Brivanta`],
  );
  assert.ok(placeShown(), "this run's place in the dialogs");

  await second.session.invoke("command", "set_close_to_tray", { enabled: false });
  await second.session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await second.exited(), "0");
  assert.equal(
    (await gioMounts(run.env)).some((m) => m.address.endsWith("/Brivanta")),
    false,
    "the exit unmounts the drive",
  );
});

test("a dead run's port taken by a process answering as the drive: its mount goes, a live instance's stays", async () => {
  // Another instance of the program, in a home of its own on the same desktop, with "Importar
  // para Sites" on: an open dialog of another program shows and its drive is mounted for it.
  const live = await run.launch({ home: "segunda" });
  const livePort = await port(live.session);
  await live.session.invoke("command", "webdav_set_enabled", { enabled: true });
  const dialog = showDialog(run.env, ["--title=Abrir"]);
  const liveAddress = `dav://127.0.0.1:${livePort}/Brivanta`;
  await waitFor(
    "the live instance's drive to be mounted for the dialog",
    async () => (await gioMounts(run.env)).some((m) => m.address === liveAddress),
    60000,
  );

  // A run in the run's home mounts its drive and is killed.
  const first = await run.launch();
  const deadPort = await port(first.session);
  await first.session.invoke("command", "webdav_mount");
  const deadAddress = `dav://127.0.0.1:${deadPort}/Brivanta`;
  assert.ok((await gioMounts(run.env)).some((m) => m.address === deadAddress), "the drive mounted");
  for (const p of processesWith(`BRIVANTA_E2E_LAUNCH=${first.exitFile}`)) {
    if (p.command.startsWith(run.binary)) process.kill(p.pid, "SIGKILL");
  }
  assert.equal(await first.exited(), "137");

  // Another process takes the dead run's port once the killed run's connections have timed out
  // (the system may keep the port while they wait out their last state, about a minute here),
  // and the desktop's mount then shows that process's files.
  const takePort = () =>
    new Promise((resolve) => {
      const done = (taken) => {
        impostor.off("error", refused);
        impostor.off("listening", listening);
        resolve(taken);
      };
      const refused = () => done(false);
      const listening = () => done(true);
      impostor.once("error", refused);
      impostor.once("listening", listening);
      impostor.listen(deadPort, "127.0.0.1");
    });
  await waitFor("the dead run's port to be taken", takePort, 180000);
  await waitFor(
    "the dead run's mount to show the other process's file",
    async () => {
      const listed = await execFileAsync("gio", ["list", deadAddress], { env: run.env }).catch(() => null);
      return listed?.stdout.split("\n").includes("instrucoes.txt");
    },
    30000,
  );

  // The next start in the run's home removes the dead run's mount and leaves the live one's.
  const next = await run.launch();
  const nextPort = await port(next.session);
  let mounts = await gioMounts(run.env);
  assert.equal(
    mounts.some((m) => m.address === deadAddress),
    false,
    `the dead run's mount, served by another process, is still listed: ${JSON.stringify(mounts)}`,
  );
  assert.ok(mounts.some((m) => m.address === liveAddress), `the live instance's mount is gone: ${JSON.stringify(mounts)}`);

  // So does its own mount.
  await next.session.invoke("command", "webdav_mount");
  mounts = await gioMounts(run.env);
  assert.deepEqual(
    mounts
      .filter((m) => m.address.endsWith("/Brivanta"))
      .map((m) => m.address)
      .sort(),
    [liveAddress, `dav://127.0.0.1:${nextPort}/Brivanta`].sort(),
  );

  await dialog.close();
  for (const app of [next, live]) {
    await app.session.invoke("command", "set_close_to_tray", { enabled: false });
    await app.session.invoke("shell", "window.close").catch(() => {});
    assert.equal(await app.exited(), "0");
  }
  assert.equal(
    (await gioMounts(run.env)).some((m) => m.address.endsWith("/Brivanta")),
    false,
    "each exit unmounts its drive",
  );
});
