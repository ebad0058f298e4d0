// The big-folder benchmark (bench/folder builds and runs it): the real program (its test build,
// on the fake services) with a folder of 5,000 entries, driven through WebKitWebDriver. Each
// step is timed inside the page, from its start (for the listing: the reply to the folder's last
// listing request, its body read whole) to the first frame at which its result is on screen, layout included:
//   listing   the folder's rows drawn over the whole visible list;
//   end       scrolled to the folder's end: its last entry drawn in view;
//   select    Ctrl+A: every entry selected ("5000 selecionados") and the drawn rows marked;
//   range     a click on the first entry, then Shift and a click on the last;
//   grid      the switch to the grid: its cards over the visible area; list: and back.
// The reference, in the same page and run: a bare loop cloning the app's first row into one
// screen of rows (as many as the visible list holds) in a list of the same classes.
// Usage: node bench/folder.mjs BINARY [runs]
import { test } from "node:test";
import os from "node:os";

import { fixtureWithLongFolder, signInToFinanceiro, waitFor, wholeProgramRun } from "../tests/e2e/harness.mjs";

const RUNS = Math.max(1, Number(process.argv[3] ?? "5"));
const COUNT = 5000;
const FOLDER = "Cinco mil";

const run = wholeProgramRun();

// What every timed script starts with: the page's helpers.
const HELPERS = `
  const COUNT = ${COUNT};
  const list = () => document.querySelector(".library-browser ul[aria-label='Itens']");
  const body = () => document.querySelector(".library-browser .browser-body");
  const drawn = () => [...(list()?.querySelectorAll(":scope > li[data-entry-id]") ?? [])];
  const named = (name) => drawn().find((li) => li.querySelector(".entry-name")?.textContent === name);
  const inView = (el) => {
    if (!el) return false;
    const a = el.getBoundingClientRect();
    const b = body().getBoundingClientRect();
    return a.bottom > b.top && a.top < b.bottom;
  };
  // The drawn entries reach the visible area's bottom (or the folder ends above it).
  const filled = () => {
    const rows = drawn();
    if (rows.length === 0) return false;
    const last = rows.reduce((a, r) => (r.getBoundingClientRect().bottom > a ? r.getBoundingClientRect().bottom : a), 0);
    return last >= body().getBoundingClientRect().bottom || rows.length === COUNT;
  };
  const countShown = (n) => [...document.querySelectorAll(".library-browser *")].some(
    (el) => el.childElementCount === 0 && el.textContent.trim() === n + " selecionados");
  const allDrawnSelected = () => drawn().length > 0 && drawn().every((li) => li.dataset.selected === "true");
  const noneSelected = () => drawn().length > 0 && drawn().every((li) => li.dataset.selected !== "true");
  const click = (el, init = {}) => el.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, ...init }));
  const button = (scope, label) => [...scope.querySelectorAll("button")].find(
    (b) => b.getAttribute("aria-label") === label || b.textContent.trim() === label);
  // Resolves with the time of the first frame at which done() holds, layout included.
  const frameWhen = (done) => new Promise((resolve, reject) => {
    const limit = performance.now() + 100000;
    const frame = () => {
      let ok = false;
      try { ok = done(); } catch { ok = false; }
      if (ok) {
        document.body.getBoundingClientRect();
        resolve(performance.now());
      } else if (performance.now() > limit) reject(new Error("not reached: " + done));
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
`;

/**
 * Runs `statements` (using HELPERS; an async function's body) in the page and waits for the value
 * they return: kept in the page and asked for, as a script's wait is bounded by the driver.
 */
async function inPage(session, statements) {
  await session.execute(
    `${HELPERS}
     window.benchResult = null;
     (async () => { ${statements} })().then((v) => (window.benchResult = { ok: true, v }), (e) => (window.benchResult = { ok: false, e: String(e) }));`,
  );
  const value = await waitFor("the step's result", () => session.execute("return window.benchResult;"), 120000);
  if (!value.ok) throw new Error(value.e);
  return value.v;
}

/** One step: `act` (statements) then the frame at which `condition` holds; ms between them. */
function step(session, act, condition) {
  return inPage(
    session,
    `const start = performance.now();
     ${act};
     return (await frameWhen(() => ${condition})) - start;`,
  );
}

async function openFolder(session) {
  // The library's root is a button in the trail only below it.
  await inPage(
    session,
    `const root = button(document.querySelector("nav[aria-label='Caminho']") ?? document, "Documentos");
     if (root && list() && !drawn().some((li) => li.querySelector(".entry-name")?.textContent === "${FOLDER}")) click(root);
     await frameWhen(() => named("${FOLDER}"));`,
  );
  return inPage(
    session,
    `window.benchRequests = [];
     click(named("${FOLDER}").querySelector(".entry-name"));
     const end = await frameWhen(() => named("item-0001.txt") && filled() &&
       window.benchRequests.some((r) => r.url.includes("/children") && r.end !== null));
     const replies = window.benchRequests.filter((r) => r.url.includes("/children")).map((r) => r.end);
     return end - replies.at(-1);`,
  );
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

test(`a folder of ${COUNT} entries in the program, beside a bare loop drawing one screen`, { timeout: Infinity }, async () => {
  await run.fake.loadFixture(fixtureWithLongFolder(FOLDER, COUNT, 5000));
  const app = await run.launch();
  const { session } = app;
  await signInToFinanceiro(session);
  await waitFor("the library's rows", () =>
    session.execute(`return document.querySelectorAll(".library-browser li[data-entry-id]").length > 0;`),
  );
  // Every request of the page with the time its reply came: its body read whole (the page reads
  // a listing's body as text), else its head.
  await session.execute(`
    window.benchRequests = [];
    const original = window.fetch.bind(window);
    window.fetch = async (...args) => {
      const [input] = args;
      const sent = { url: input instanceof Request ? input.url : String(input), end: null };
      window.benchRequests.push(sent);
      let response;
      try { response = await original(...args); } finally { sent.end = performance.now(); }
      const text = response.text.bind(response);
      response.text = async () => { try { return await text(); } finally { sent.end = performance.now(); } };
      return response;
    };`);

  const steps = ["listing", "end", "select", "range", "grid", "list"];
  const figures = Object.fromEntries([...steps, "bare"].map((s) => [s, []]));
  const loads = [];
  for (let n = 1; n <= RUNS; n += 1) {
    loads.push(os.loadavg()[0]);
    figures.listing.push(await openFolder(session));
    figures.end.push(
      await step(session, `body().scrollTop = body().scrollHeight`, `inView(named("item-${COUNT}.txt"))`),
    );
    await step(session, `body().scrollTop = 0`, `inView(named("item-0001.txt"))`);
    figures.select.push(
      await step(
        session,
        `window.dispatchEvent(new KeyboardEvent("keydown", { key: "a", ctrlKey: true, bubbles: true, cancelable: true }))`,
        `countShown(COUNT) && allDrawnSelected()`,
      ),
    );
    const clear = `click(document.querySelector(".library-browser .entry-list-header input"))`;
    await step(session, clear, `noneSelected()`);
    await step(session, `click(named("item-0001.txt"))`, `countShown(1) || named("item-0001.txt").dataset.selected === "true"`);
    await step(session, `body().scrollTop = body().scrollHeight`, `inView(named("item-${COUNT}.txt"))`);
    figures.range.push(
      await step(session, `click(named("item-${COUNT}.txt"), { shiftKey: true })`, `countShown(COUNT) && allDrawnSelected()`),
    );
    await step(session, `${clear}; body().scrollTop = 0`, `noneSelected() && inView(named("item-0001.txt"))`);
    figures.grid.push(
      await step(
        session,
        `click(button(document.querySelector(".library-browser"), "Grade"))`,
        `document.querySelector(".library-browser ul.entry-grid") && named("item-0001.txt") && filled()`,
      ),
    );
    figures.list.push(
      await step(
        session,
        `click(button(document.querySelector(".library-browser"), "Lista"))`,
        `document.querySelector(".library-browser .entry-list") && named("item-0001.txt") && filled()`,
      ),
    );
    // The reference: one screen of the same rows cloned by a bare loop.
    figures.bare.push(
      await inPage(
        session,
        `const app = list();
         const template = app.querySelector(":scope > li[data-entry-id]");
         const rows = Math.ceil(body().clientHeight / template.getBoundingClientRect().height);
         const start = performance.now();
         app.style.display = "none";
         const bare = document.createElement("ul");
         bare.id = "bench-bare";
         for (let i = 0; i < rows; i += 1) {
           const row = template.cloneNode(true);
           row.querySelector(".entry-name").textContent = "item-" + String(i + 1).padStart(4, "0") + ".txt";
           row.dataset.selected = "false";
           bare.appendChild(row);
         }
         app.after(bare);
         const end = await frameWhen(() => bare.childElementCount === rows && bare.lastChild.getBoundingClientRect().bottom > 0);
         bare.remove();
         app.style.display = "";
         return end - start;`,
      ),
    );
    const last = (s) => figures[s].at(-1);
    console.log(
      `run ${n} (load ${loads.at(-1).toFixed(2)}): ` +
        steps.map((s) => `${s} ${last(s).toFixed(1)} ms (${(last(s) / last("bare")).toFixed(2)})`).join(", ") +
        `; bare loop ${last("bare").toFixed(1)} ms`,
    );
  }

  const bare = median(figures.bare);
  const labels = {
    listing: "last listing reply to rows on screen",
    end: "scrolled to the last entry",
    select: "Ctrl+A over all",
    range: "Shift range over all",
    grid: "switch to the grid",
    list: "switch back to the list",
  };
  const spread = (v) => `${Math.min(...v).toFixed(1)}–${Math.max(...v).toFixed(1)}`;
  console.log(
    [
      `program, a folder of ${COUNT} entries, median of ${RUNS} runs (goal: ratio within 3), machine load ${Math.min(...loads).toFixed(2)}–${Math.max(...loads).toFixed(2)}`,
      `  bare loop, one screen of rows: ${bare.toFixed(1)} ms (${spread(figures.bare)})`,
      ...steps.map(
        (s) => `  ${labels[s].padEnd(38)} ${median(figures[s]).toFixed(1).padStart(8)} ms (${spread(figures[s])})   ratio ${(median(figures[s]) / bare).toFixed(2)}`,
      ),
    ].join("\n"),
  );

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  await app.exited();
});
