// The drop case of bench/upload: 50 folders of 40 small files each (2,000 files) dragged at once
// from another program onto a folder row of the real program (its test build, on the fake
// services), through the same XDND drag the whole-program drop test makes. Beside it, in the same
// run, the host's own upload of the same files without the page: the same 50 folders made by
// plain Graph requests and the files sent one after another by the host's upload code
// (brivanta_bench_transfers uploads). Both times run to the last file's arrival in the fake.
// It also watches the page's frames: the longest frame while the progress panel counts the
// files (also apart: only the frames once the panel shows), beside the longest frame of the idle
// page over as long a span, in the same run; and the first drop's frames as the panel first
// appears in the run (its first drawing: a first-use cost of the renderer shows there only).
// Usage: node bench/upload_drop.mjs BINARY DRIVER [runs]   (bench/upload --drop builds and runs it)
import { test } from "node:test";
import { execFile } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { signInToFinanceiro, waitFor, wholeProgramRun } from "../tests/e2e/harness.mjs";
import { movePointer, screenPoint, startHelper, xdotool } from "../tests/e2e/pointer.mjs";

const [driver, runsArg] = process.argv.slice(3);
const RUNS = Math.max(1, Number(runsArg ?? "3"));
const FOLDERS = 50;
const FILES_PER_FOLDER = 40;
const FILES = FOLDERS * FILES_PER_FOLDER;
const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";
const TOKEN = "fake-access-token";
const TARGET = "Relatórios";
const UPLOAD_MS = 900_000;

const run = wholeProgramRun();

/** Run `n`'s local folders, each with its files (1 to 8 KiB of random bytes). */
function makeFolders(n) {
  const folders = [];
  for (let f = 1; f <= FOLDERS; f += 1) {
    const dir = path.join(run.root, "local", `drop-${n}`, `lote-${n}-${String(f).padStart(2, "0")}`);
    fs.mkdirSync(dir, { recursive: true });
    const files = [];
    for (let i = 1; i <= FILES_PER_FOLDER; i += 1) {
      const file = path.join(dir, `arquivo-${String(i).padStart(3, "0")}.txt`);
      fs.writeFileSync(file, crypto.randomBytes(1024 + ((f * 131 + i * 977) % 7168)));
      files.push(file);
    }
    folders.push({ dir, files });
  }
  return folders;
}

/** The fake's uploads of file contents since its log was last cleared: count, first and last arrival (ms). */
async function uploadsInFake() {
  const log = await run.fake.requestLog();
  const puts = log.filter(
    (e) => e.method === "PUT" && e.path.endsWith(":/content") && (e.status === 200 || e.status === 201),
  );
  const times = puts.map((e) => Date.parse(e.time));
  return { count: puts.length, first: Math.min(...times), last: Math.max(...times) };
}

async function graphPost(address, body) {
  const reply = await fetch(`${run.fake.graphRoot}${address}`, {
    method: "POST",
    headers: { authorization: `Bearer ${TOKEN}`, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  const value = await reply.json();
  if (!reply.ok) throw new Error(`POST ${address}: ${reply.status} ${JSON.stringify(value)}`);
  return value;
}

const newFolder = (parentId, name) =>
  graphPost(`/drives/${DRIVE}/items/${parentId}/children`, {
    name,
    folder: {},
    "@microsoft.graph.conflictBehavior": "fail",
  });

/** The reference: the same folders and files without the page; ms to the last file in the fake. */
async function hostAlone(n, folders, targetId) {
  const parent = await newFolder(targetId, `sem-pagina-${n}`);
  const list = path.join(run.root, `uploads-${n}.tsv`);
  await run.fake.clearLog();
  const start = Date.now();
  const lines = [];
  for (const { dir, files } of folders) {
    const made = await newFolder(parent.id, path.basename(dir));
    for (const file of files) lines.push(`${made.id}\t${file}`);
  }
  fs.writeFileSync(list, `${lines.join("\n")}\n`);
  await promisify(execFile)(driver, ["uploads", run.fake.apiBase, run.fake.altBase, DRIVE, list]);
  const { count, first, last } = await uploadsInFake();
  if (count !== FILES) throw new Error(`the host alone sent ${count} of ${FILES} files`);
  return { ms: last - start, firstMs: first - start };
}

// In the page: every animation frame's time and whether the progress panel was counting files
// then (1), showing them done (2) or absent (0), as pairs in one flat list taken by the bench.
const WATCH_FRAMES = `if (!window.benchFrames) {
  window.benchFrames = [];
  const tick = (t) => {
    const line = document.querySelector(".upload-panel-line")?.textContent ?? "";
    window.benchFrames.push(t, line.startsWith("Enviando") ? 1 : line.startsWith("Concluído") ? 2 : 0);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}
return true;`;
const TAKE_FRAMES = "return window.benchFrames.splice(0);";

// Where a file's time goes, seen from the page: every host call's round trip (the page sends the
// call; its reply reaches the page) by command, the page's own time between an upload's
// reply and the next upload call, and the time the page spends handing the host's events to
// their listeners.
const WATCH_CALLS = `if (!window.benchCalls) {
  window.benchCalls = { sent: new Map(), trips: {}, gaps: [], events: 0, eventMs: 0, lastReply: null };
  const calls = window.benchCalls;
  const sent = (id, name) => {
    const now = performance.now();
    calls.sent.set(id, [now, name]);
    if (name === "upload_file_to_sharepoint" && calls.lastReply !== null) calls.gaps.push(now - calls.lastReply);
  };
  const replied = (id) => {
    if (!calls.sent.has(id)) return;
    const now = performance.now();
    const [start, name] = calls.sent.get(id);
    (calls.trips[name] ??= []).push(now - start);
    calls.sent.delete(id);
    if (name === "upload_file_to_sharepoint") calls.lastReply = now;
  };
  // A call's detail: its id, a space, {"kind":…,"name":…,…}; a reply's: the id, a space, the reply.
  const idOf = (detail) => detail.slice(0, detail.indexOf(" "));
  window.addEventListener("brivanta:invoke", (event) => {
    sent(idOf(event.detail), /"name":"([^"]*)"/.exec(event.detail)?.[1]);
  }, true);
  window.addEventListener("brivanta:reply", (event) => replied(idOf(event.detail)), true);
  // Builds whose page posts its calls as messages are watched the same way.
  const post = window.postMessage.bind(window);
  window.postMessage = (message, ...rest) => {
    if (message && message.__brivanta === "invoke") sent(String(message.id), message.name);
    return post(message, ...rest);
  };
  window.addEventListener("message", (event) => {
    if (event.data && event.data.__brivanta === "reply") replied(String(event.data.id));
  }, true);
  const dispatch = window.__brivantaDispatch;
  window.__brivantaDispatch = (event) => {
    const start = performance.now();
    dispatch(event);
    calls.events += 1;
    calls.eventMs += performance.now() - start;
  };
}
return true;`;
const TAKE_CALLS = `const c = window.benchCalls;
const taken = { trips: c.trips, gaps: c.gaps.splice(0), events: c.events, eventMs: c.eventMs };
c.trips = {}; c.events = 0; c.eventMs = 0; c.lastReply = null;
return taken;`;

/**
 * The longest gap between frames; with `panel` "next", only gaps next to a frame with the panel
 * counting (on either side: this takes in the gap that ends in the panel's first frame, which
 * spans the drop's own handling before the panel shows); with "after", only gaps that begin
 * with the panel counting (the panel shown and updating).
 */
function longestFrame(frames, panel) {
  let longest = 0;
  for (let i = 2; i < frames.length; i += 2) {
    if (panel === "next" && frames[i + 1] !== 1 && frames[i - 1] !== 1) continue;
    if (panel === "after" && frames[i - 1] !== 1) continue;
    longest = Math.max(longest, frames[i] - frames[i - 2]);
  }
  return longest;
}

/**
 * The longest gap as the panel first appears: the gap that ends in its first counting frame (the
 * frame it is put in) and the two after it, in which it is painted and put on screen.
 */
function firstAppearanceFrame(frames) {
  const first = frames.findIndex((value, i) => i % 2 === 1 && value === 1) - 1;
  if (first < 2) return 0;
  let longest = 0;
  for (let i = first; i <= first + 4 && i < frames.length; i += 2) {
    longest = Math.max(longest, frames[i] - frames[i - 2]);
  }
  return longest;
}

/** Where the longest gap next to a counting frame fell: ms after the first counting frame, and the panel's states around it. */
function longestFrameAt(frames) {
  let at = null;
  let longest = -1;
  let first = null;
  for (let i = 2; i < frames.length; i += 2) {
    if (frames[i + 1] === 1) first ??= frames[i];
    if (frames[i + 1] !== 1 && frames[i - 1] !== 1) continue;
    if (frames[i] - frames[i - 2] > longest) {
      longest = frames[i] - frames[i - 2];
      at = i;
    }
  }
  if (at === null) return "none";
  const names = ["no panel", "counting", "done"];
  return `ends ${(frames[at] - (first ?? frames[at])).toFixed(0)} ms after the first counting frame, ${names[frames[at - 1]]} -> ${names[frames[at + 1]]}`;
}

/** How long the panel counted files: from its first counting frame to its last. */
function panelSpan(frames) {
  let first = null;
  let last = null;
  for (let i = 0; i < frames.length; i += 2) {
    if (frames[i + 1] !== 1) continue;
    first ??= frames[i];
    last = frames[i];
  }
  return first === null ? 0 : last - first;
}

/** The screen point and entry id of the listed folder `name`'s row. */
async function folderRow(session, name) {
  const row = await waitFor("the folder row", () =>
    session.execute(
      `const li = [...document.querySelectorAll('.library-browser li[data-entry-type="folder"]')]
         .find((e) => e.querySelector(".entry-name")?.textContent === arguments[0]);
       if (!li) return null;
       const box = li.getBoundingClientRect();
       return { x: box.left + box.width / 2, y: box.top + box.height / 2, id: li.dataset.entryId };`,
      [name],
    ),
  );
  return { ...(await screenPoint(session, row)), id: row.id };
}

/** One drop of run `n`'s folders onto the target row; ms from letting go to the last file in the fake. */
async function dropped(session, folders, target) {
  const source = startHelper(run.env, "drag_source.py", [1400, 820, ...folders.map((f) => f.dir)]);
  try {
    await waitFor("the drag source's window", () => source.lines.includes("ready"), 60000);
    const from = { x: 1460, y: 860 };
    xdotool(run.env, "mousemove", String(from.x), String(from.y));
    xdotool(run.env, "mousedown", "1");
    movePointer(run.env, from, target);
    await waitFor(
      "the drop target under the pointer",
      async () => {
        xdotool(run.env, "mousemove", String(target.x), String(target.y + 1));
        xdotool(run.env, "mousemove", String(target.x), String(target.y));
        return session.execute(
          `return document.querySelector('[data-drop-target="true"]')?.dataset.entryId === arguments[0];`,
          [target.id],
        );
      },
      60000,
    );
    await run.fake.clearLog();
    await session.execute(TAKE_FRAMES);
    await session.execute(TAKE_CALLS);
    const start = Date.now();
    xdotool(run.env, "mouseup", "1");
    await waitFor(
      "the drop's summary",
      () =>
        // Only the notifications' texts: a look through the whole page every 150 ms would
        // weigh on the page being measured.
        session.execute(
          `return [...document.querySelectorAll(".toast-description, .notification-description")].some(
             (e) => e.textContent === arguments[0]);`,
          [`${FILES} arquivo(s) enviado(s).`],
        ),
      UPLOAD_MS,
    );
    const frames = await session.execute(TAKE_FRAMES);
    const calls = await session.execute(TAKE_CALLS);
    const { count, first, last } = await uploadsInFake();
    if (count !== FILES) throw new Error(`the drop sent ${count} of ${FILES} files`);
    return { ms: last - start, firstMs: first - start, frames, calls };
  } finally {
    await source.stop();
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function describe(values) {
  const spread = `${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)}`;
  return `median ${median(values).toFixed(0).padStart(6)} ms (spread ${spread})`;
}

test(`${FILES} files in ${FOLDERS} folders dropped at once, beside the host alone`, { timeout: Infinity }, async () => {
  if (driver === undefined) throw new Error("usage: node bench/upload_drop.mjs BINARY DRIVER [runs]");
  const app = await run.launch();
  const { session } = app;
  await signInToFinanceiro(session);
  const target = await folderRow(session, TARGET);
  await session.execute(WATCH_FRAMES);
  await session.execute(WATCH_CALLS);

  const page = [];
  const alone = [];
  const busyFrames = [];
  const shownFrames = [];
  const idleFrames = [];
  let firstAppearance = 0;
  for (let n = 1; n <= RUNS; n += 1) {
    const folders = makeFolders(n);
    const drop = await dropped(session, folders, target);
    page.push(drop.ms);
    const { trips, gaps, events, eventMs } = drop.calls;
    const sum = (list) => list.reduce((a, b) => a + b, 0);
    const calls = Object.entries(trips).map(
      ([name, list]) =>
        `${list.length} ${name} (round trip median ${median(list).toFixed(1)} ms, total ${sum(list).toFixed(0)} ms)`,
    );
    console.log(
      `run ${n}: ${calls.join(", ")}; page between uploads ${sum(gaps).toFixed(0)} ms; ` +
        `${events} events handed to the page's listeners in ${eventMs.toFixed(0)} ms`,
    );
    busyFrames.push(longestFrame(drop.frames, "next"));
    if (n === 1) firstAppearance = firstAppearanceFrame(drop.frames);
    shownFrames.push(longestFrame(drop.frames, "after"));
    console.log(
      `run ${n}: longest frame next to the panel counting ${longestFrame(drop.frames, "next").toFixed(0)} ms ` +
        `(${longestFrameAt(drop.frames)}), once it counts ${longestFrame(drop.frames, "after").toFixed(0)} ms, ` +
        `over ${panelSpan(drop.frames).toFixed(0)} ms of counting`,
    );
    // The idle page over as long as the panel counted: nothing runs but the page's own frames.
    const span = Math.max(1000, panelSpan(drop.frames));
    await session.execute(TAKE_FRAMES);
    await new Promise((resolve) => setTimeout(resolve, span));
    idleFrames.push(longestFrame(await session.execute(TAKE_FRAMES), "any"));
    const reference = await hostAlone(n, folders, target.id);
    alone.push(reference.ms);
    console.log(
      `run ${n}: last file in the fake after ${drop.ms} ms (drop), ${reference.ms} ms (host alone); ` +
        `first after ${drop.firstMs} ms (drop), ${reference.firstMs} ms (host alone); ` +
        `longest frames ${busyFrames.at(-1).toFixed(0)} / ${shownFrames.at(-1).toFixed(0)} ms, idle ${idleFrames.at(-1).toFixed(0)} ms`,
    );
  }

  const ratio = (a, b) => (median(a) / median(b)).toFixed(2);
  console.log(
    [
      `drop upload, ${FILES} files in ${FOLDERS} folders, ${RUNS} run(s)`,
      `  drop to last file in the fake: ${describe(page)}`,
      `  host alone, same files:        ${describe(alone)}`,
      `  ratio ${ratio(page, alone)} (goal <= 1.3)`,
      `  longest frame, panel counting: ${describe(busyFrames)}`,
      `    once the panel counts:       ${describe(shownFrames)}`,
      `  longest frame, idle page:      ${describe(idleFrames)}`,
      `  ratio ${ratio(busyFrames, idleFrames)} (goal <= 2); once the panel counts ${ratio(shownFrames, idleFrames)}`,
      `  the panel's first appearance (first drop): longest frame ${firstAppearance.toFixed(0)} ms, ` +
        `idle page after it ${idleFrames[0].toFixed(0)} ms, ratio ${(firstAppearance / idleFrames[0]).toFixed(2)} (goal <= 2)`,
    ].join("\n"),
  );

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  await app.exited();
});
