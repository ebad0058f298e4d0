// Opening and downloading documents: a double click on a text file opens it with the desktop's
// default application for its type (a recorder registered in the run's own XDG folders), from a
// local copy whose bytes are the tenant's; an Office document goes to the application registered
// for its Office link, and on a desktop with none opens its web address in the default browser
// (the same recorder); a download lands in the Downloads folder with the same bytes.
import { test } from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";

import { signInToFinanceiro, waitFor, wholeProgramRun } from "./harness.mjs";

const run = wholeProgramRun();
const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

// The machine's applications that take "ms-word:" links (LibreOffice's start centre does).
function systemWordHandlers() {
  const dirs = (process.env.XDG_DATA_DIRS || "/usr/local/share:/usr/share").split(":").filter(Boolean);
  const names = new Set();
  for (const dir of dirs) {
    const applications = path.join(dir, "applications");
    if (!fs.existsSync(applications)) continue;
    for (const name of fs.readdirSync(applications)) {
      if (!name.endsWith(".desktop")) continue;
      const text = fs.readFileSync(path.join(applications, name), "utf8");
      if (/^MimeType=(.*;)?x-scheme-handler\/ms-word(;|$)/m.test(text)) names.add(name);
    }
  }
  return [...names];
}

// The default application for text/plain, for https addresses and for "ms-excel:" links in this
// run's home, and none for "ms-word:" ones (the machine's own taken away): it writes what it was
// given to "{kind}" (and a file's bytes to "{kind}.bytes") in the records folder.
function registerRecorder() {
  const { env, root } = run;
  const records = path.join(root, "recorded");
  fs.mkdirSync(records);
  const script = path.join(root, "recorder.sh");
  fs.writeFileSync(
    script,
    `#!/bin/sh
out="${records}/$1"
printf '%s' "$2" > "$out.part"
if [ -f "$2" ]; then cp "$2" "$out.bytes"; fi
mv "$out.part" "$out"
`,
    { mode: 0o755 },
  );
  const applications = path.join(env.XDG_DATA_HOME, "applications");
  fs.mkdirSync(applications, { recursive: true });
  const entry = (name, exec, types) =>
    fs.writeFileSync(
      path.join(applications, name),
      `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} ${exec}\nMimeType=${types}\nNoDisplay=true\n`,
    );
  entry("brivanta-recorder-file.desktop", "file %f", "text/plain;");
  entry("brivanta-recorder-web.desktop", "address %u", "x-scheme-handler/https;x-scheme-handler/http;");
  entry("brivanta-recorder-excel.desktop", "excel %u", "x-scheme-handler/ms-excel;");
  const defaults = [
    "[Default Applications]",
    "text/plain=brivanta-recorder-file.desktop",
    "x-scheme-handler/https=brivanta-recorder-web.desktop",
    "x-scheme-handler/http=brivanta-recorder-web.desktop",
    "x-scheme-handler/ms-excel=brivanta-recorder-excel.desktop",
    "",
    "[Removed Associations]",
    ...systemWordHandlers().map((name) => `x-scheme-handler/ms-word=${name};`),
    "",
  ].join("\n");
  fs.writeFileSync(path.join(applications, "mimeapps.list"), defaults);
  fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, "mimeapps.list"), defaults);
  return records;
}

// A bubbling "click" or "dblclick" on the row named `name` (React listens on the page's root).
async function onEntry(session, type, name) {
  await waitFor(`a ${type} on ${name}`, () =>
    session.execute(
      `const name = [...document.querySelectorAll(".library-browser .entry-name")]
         .find((e) => e.textContent === arguments[1]);
       if (!name) return false;
       name.closest("li").dispatchEvent(new MouseEvent(arguments[0], { bubbles: true }));
       return true;`,
      [type, name],
    ),
  );
}

// The document's web address in the "/:{letter}:/r/" form.
async function officeAddress(filePath, letter) {
  const { item } = await run.fake.item({ drive: DRIVE, path: filePath });
  const web = new URL(item.webUrl);
  web.pathname = `/:${letter}:/r/${web.pathname.replace(/^\/+/, "")}`;
  return web.href;
}

function sha256(file) {
  return crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");
}

async function tenantFile(filePath) {
  const { item, content } = await run.fake.item({ drive: DRIVE, path: filePath });
  return { id: item.id, sha256: content.sha256 };
}

test("a double click opens a text file in its default application, an Office document in the application for its link or else on the web; a download keeps its bytes", async () => {
  const records = registerRecorder();
  const app = await run.launch();
  const { session } = app;

  await signInToFinanceiro(session);

  await onEntry(session, "dblclick", "notas.txt");
  const opened = path.join(records, "file");
  await waitFor("the recorder", () => fs.existsSync(opened), 60000);
  const local = fs.readFileSync(opened, "utf8");
  assert.ok(path.isAbsolute(local), `not a local path: ${local}`);
  assert.equal(path.basename(local), "notas.txt");
  const expected = await tenantFile("/notas.txt");
  assert.equal(sha256(path.join(records, "file.bytes")), expected.sha256);

  // No application takes "ms-word:" links on this desktop: the document's web address opens in
  // the default browser instead. One takes "ms-excel:" links: it gets the link itself.
  await onEntry(session, "dblclick", "Plano.docx");
  const address = path.join(records, "address");
  await waitFor("the browser", () => fs.existsSync(address), 60000);
  assert.equal(fs.readFileSync(address, "utf8"), await officeAddress("/Plano.docx", "w"));
  await onEntry(session, "click", "Relatórios");
  await onEntry(session, "dblclick", "Relatório 2024.xlsx");
  const link = path.join(records, "excel");
  await waitFor("the spreadsheet application", () => fs.existsSync(link), 60000);
  const expectedLink = `ms-excel:ofe|u|${await officeAddress("/Relatórios/Relatório 2024.xlsx", "x")}`;
  assert.equal(fs.readFileSync(link, "utf8"), expectedLink);

  // The download address Graph gives for the item, saved straight into ~/Downloads.
  const token = (await run.fake.mintToken()).access_token;
  const reply = await fetch(`${run.fake.graphRoot}/drives/${DRIVE}/items/${expected.id}`, {
    headers: { authorization: `Bearer ${token}` },
  });
  const url = (await reply.json())["@microsoft.graph.downloadUrl"];
  assert.ok(url, "no download address");
  const downloads = path.join(run.env.HOME, "Downloads");
  fs.mkdirSync(downloads, { recursive: true });
  const target = path.join(downloads, "notas.txt");
  const result = await session.invoke("command", "download_url_to_path", { url, filePath: target });
  assert.equal(result.ok, true, JSON.stringify(result));
  assert.equal(sha256(target), expected.sha256);
  assert.deepEqual(fs.readdirSync(downloads), ["notas.txt"]);

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});
