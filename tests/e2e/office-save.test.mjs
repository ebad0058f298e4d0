// The Office add-in's save round trip through the real "office-save" window: a request to the
// IPC endpoint shows the window, the user picks a library, a folder and a name there (or
// cancels), and the endpoint's reply carries what was chosen. The window shares the session the
// main window signed in, in the same run and after a restart; before that, Escape dismisses it.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { waitFor, wholeProgramRun } from "./harness.mjs";
import { driverCall, switchToWindow } from "./webdriver.mjs";
import { xdotool } from "./pointer.mjs";
import { describeProcesses, processesWith } from "./processes.mjs";

const run = wholeProgramRun();

const DOCUMENTOS_DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

function endpoint() {
  const file = path.join(run.env.XDG_DATA_HOME, "Brivanta", "ipc.json");
  return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, "utf8")) : null;
}

// The add-in's request; its reply comes once the user has answered in the window.
function askWhereToSave(fields) {
  const { port, token } = endpoint();
  const response = fetch(`http://127.0.0.1:${port}/save-target`, {
    method: "POST",
    headers: { "content-type": "application/json", "x-brivanta-token": token },
    body: JSON.stringify({ source: "button", ...fields }),
    signal: AbortSignal.timeout(120000),
  }).then(async (r) => {
    assert.equal(r.status, 200);
    return r.json();
  });
  // A test that fails before the reply leaves it to end on its own.
  response.catch(() => {});
  return response;
}

const clickButton = async (session, text) =>
  session.click(await waitFor(`the button "${text}"`, () => session.findButton(text)));

const isVisible = async (session) =>
  (await session.invoke("shell", "window.is_visible", { label: "office-save" })).value;

const saveDialog = 'section[aria-label="Salvar no Brivanta"]';

// What the office-save window's page shows, for a failure's message.
const shownText = (session) => session.execute("return document.body.innerText;");

// The real keyboard's Escape, pressed in the save window once it has the focus.
function pressEscapeInSaveWindow() {
  xdotool(run.env, "search", "--sync", "--onlyvisible", "--name", "^Salvar no Brivanta$", "windowfocus", "--sync", "key", "Escape");
}

test("a request finds the sign-in, Escape cancels it; one after the main window's sign-in finds the dialog", async () => {
  const app = await run.launch();
  const { session } = app;
  await waitFor("the IPC endpoint's file", () => endpoint()?.port > 0, 60000);

  // Before anyone signed in, the frameless window on its sign-in screen: Escape answers a cancel.
  const early = askWhereToSave({ app: "word", fileName: "Ata.docx", fullName: "/home/ana/Ata.docx" });
  await waitFor("the window shown", () => isVisible(session));
  const main = await waitFor("the office-save page", () => switchToWindow(session, "office-save"), 60000);
  await waitFor("the sign-in screen in the save window", () => session.find("#login-email"), 60000);
  pressEscapeInSaveWindow();
  assert.deepEqual(await early, { action: "cancel" });
  await waitFor("the window hidden", async () => (await isVisible(session)) === false);
  await driverCall(session, "POST", "/window", { handle: main });

  // The user signs in and connects the site in the main window; the save window's page, started
  // signed out, is not reloaded.
  const email = await waitFor("the sign-in screen", () => session.find("#login-email"));
  await session.type(email, "ana.souza@contoso.com");
  await session.click(await session.findButton("Entrar com Microsoft"));
  const site = await waitFor("the connect-site screen", () => session.find(".connect-site input"));
  await session.type(site, "https://contoso.sharepoint.com/sites/Financeiro");
  await session.click(await session.findButton("Conectar site"));
  const stateFile = path.join(run.env.XDG_CONFIG_HOME, "br.com.brivanta.desktop", "settings", "app-state.json");
  await waitFor("the saved site", () => fs.existsSync(stateFile) && JSON.parse(fs.readFileSync(stateFile, "utf8")).lastActiveSiteId);

  // A request of the same run finds the save window signed in with the site's libraries.
  const reply = askWhereToSave({ app: "word", fileName: "Ata.docx", fullName: "/home/ana/Ata.docx" });
  await waitFor("the window shown again", () => isVisible(session));
  await switchToWindow(session, "office-save");
  await waitFor("the dialog", () => session.find(saveDialog), 60000).catch(async (error) => {
    throw new Error(`${error.message}; the window shows: ${await shownText(session)}`);
  });
  await waitFor("the site's libraries", () => session.findButton("Documentos"), 60000);
  await clickButton(session, "Cancelar");
  assert.deepEqual(await reply, { action: "cancel" });
  await waitFor("the window hidden again", async () => (await isVisible(session)) === false);

  await driverCall(session, "POST", "/window", { handle: main });
  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});

test("after a restart with the saved session, the save request is answered from the office-save window, then a cancel", async () => {
  const app = await run.launch();
  const { session } = app;
  await waitFor("the IPC endpoint's file", () => endpoint()?.port > 0, 60000);
  assert.equal(await isVisible(session), false, "the window waits hidden for a request");
  // Office asks as soon as the endpoint is there, while the hidden window's page may still be
  // loading: the page asks for the waiting request once it listens.
  // The pointer on the screen's one monitor, away from its centre: the window goes to the centre
  // of the monitor under it.
  xdotool(run.env, "mousemove", "300", "700");
  const reply = askWhereToSave({ app: "word", fileName: "Plano.docx", fullName: "/home/ana/Plano.docx" });
  await waitFor("the window shown", () => isVisible(session));
  // Never shown before, the window is centred by its own size: on Xvfb's 1600 × 1000 at scale 1,
  // less the 48 pixels kept at the bottom, its centre is at (800, 476).
  const first = {
    ...(await session.invoke("shell", "window.outer_position", { label: "office-save" })).value,
    ...(await session.invoke("shell", "window.outer_size", { label: "office-save" })).value,
  };
  const centre = { x: first.x + first.width / 2, y: first.y + first.height / 2 };
  assert.ok(
    Math.abs(centre.x - 800) <= 4 && Math.abs(centre.y - 476) <= 4,
    `the window's centre ${JSON.stringify(centre)} (${JSON.stringify(first)}), not the monitor's (800, 476)`,
  );
  const main = await waitFor("the office-save page", () => switchToWindow(session, "office-save"), 60000);

  await waitFor("the dialog", () => session.find(saveDialog), 60000).catch(async (error) => {
    throw new Error(`${error.message}; the window shows: ${await shownText(session)}`);
  });
  await clickButton(session, "Documentos");
  await clickButton(session, "Projetos");
  await clickButton(session, "2024");
  await waitFor("the folder's documents", () =>
    session.execute(`return document.body.textContent.includes("Documentos Word nesta pasta");`),
  );
  assert.equal(
    await session.execute(`return document.querySelector('input[placeholder="Documento.docx"]').value;`),
    "Plano.docx",
  );
  await clickButton(session, "Salvar aqui");
  // The name is taken in that folder: keep both.
  await waitFor("the conflict question", () => session.find("#brivanta-office-conflict"));
  await clickButton(session, "Manter ambos");

  assert.deepEqual(await reply, {
    action: "saveas",
    slug: DOCUMENTOS_DRIVE,
    folder: "Projetos/2024",
    fileName: "Plano (1).docx",
  });
  await waitFor("the window hidden", async () => (await isVisible(session)) === false);

  // Both windows' pages, the hidden one's loaded and answering, run in one web process.
  const webProcesses = processesWith(`BRIVANTA_E2E_LAUNCH=${app.exitFile}`).filter((p) =>
    /WebKitWebProcess/.test(p.command),
  );
  assert.equal(webProcesses.length, 1, `web processes: ${describeProcesses(webProcesses)}`);

  // The next request starts afresh; "Cancelar" answers a cancel.
  const cancelled = askWhereToSave({ app: "excel", fileName: "Relatorio", fullName: "/home/ana/Relatorio.xlsx" });
  await waitFor("the window shown again", () => isVisible(session));
  await waitFor("the dialog reset", () => session.find('input[placeholder="Documento.xlsx"]'));

  // Its own title bar fills the screen (Xvfb's 1600 × 1000 at scale 1, less 48 pixels) and restores.
  const rectangle = async () => {
    const { x, y } = (await session.invoke("shell", "window.outer_position")).value;
    const { width, height } = (await session.invoke("shell", "window.outer_size")).value;
    return JSON.stringify({ x, y, width, height });
  };
  const before = await rectangle();
  assert.match(before, /"width":680,"height":560/);
  await session.click(await session.find('button[aria-label="Preencher a tela"]'));
  let seen;
  await waitFor("the window filling the screen", async () => {
    seen = await rectangle();
    return seen === JSON.stringify({ x: 0, y: 0, width: 1600, height: 952 });
  }).catch((error) => {
    throw new Error(`${error.message}; last seen ${seen}, before ${before}`);
  });
  await session.click(await waitFor("the restore button", () => session.find('button[aria-label="Restaurar"]')));
  await waitFor("the window back in place", async () => (await rectangle()) === before);
  await clickButton(session, "Cancelar");
  assert.deepEqual(await cancelled, { action: "cancel" });
  await waitFor("the window hidden again", async () => (await isVisible(session)) === false);

  await driverCall(session, "POST", "/window", { handle: main });
  await waitFor("the main window's library", () => session.find(".library-browser"), 60000);
  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});
