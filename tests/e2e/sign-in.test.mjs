// Signing in through the in-app window against the fake identity platform, then connecting a
// site and reaching its libraries, as a new user does.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { waitFor, wholeProgramRun } from "./harness.mjs";
import { readPng } from "./png.mjs";

const run = wholeProgramRun();

test("a new user signs in through the in-app window, connects a site and reaches its libraries", async () => {
  const app = await run.launch();
  const { session } = app;
  const { env } = run;
  const libraries = () =>
    session.execute(
      `const nav = document.querySelector('nav[aria-label="Bibliotecas"]');
       return nav ? [...nav.querySelectorAll("li")].map((li) => li.textContent) : null;`,
    );

  // The sign-in screen: the page asks the host to sign in, the host opens its sign-in window on
  // the fake identity platform, which signs the fixture user in at once.
  const email = await waitFor("the sign-in screen", () => session.find("#login-email"));
  await session.type(email, "ana.souza@contoso.com");
  await session.click(await session.findButton("Entrar com Microsoft"));

  const site = await waitFor("the connect-site screen", () => session.find(".connect-site input"));
  assert.ok(fs.existsSync(path.join(env.XDG_DATA_HOME, "Brivanta", "auth.json")));
  assert.equal((await session.invoke("command", "auth_get_saved_username")).value, "ana.souza@contoso.com");
  await session.type(site, "https://contoso.sharepoint.com/sites/Financeiro");
  await session.click(await session.findButton("Conectar site"));

  // The main layout lists the site's libraries, read by the page from the fake Graph.
  const expected = JSON.stringify(["Documentos", "Contratos"]);
  await waitFor("the libraries", async () => JSON.stringify(await libraries()) === expected);
  // Styled as the stylesheet says: the dark palette's background on the body.
  const background = await session.execute("return getComputedStyle(document.body).backgroundColor;");
  assert.equal(background, "rgb(11, 18, 32)", "the page's stylesheet was not applied");

  // What a tester sees of the window: WebDriver's screenshot, taken once the page is at rest (no
  // dialog, no animation), at the viewport's size in device pixels, with the sidebar painted in
  // its own background colour.
  const whatsNew = await session.findButton("Entendi, vamos lá!").catch(() => null);
  if (whatsNew) await session.click(whatsNew);
  await waitFor("the page at rest", () =>
    session.execute(`return !document.querySelector('[role="dialog"]') && document.getAnimations().length === 0;`),
  );
  const view = await session.execute(
    `const sidebar = document.querySelector(".brv-sidebar");
     const box = sidebar.getBoundingClientRect();
     const x = Math.floor(box.left + box.width / 2);
     // A point where nothing but the sidebar's own background shows: no text, no painted child.
     const bare = (y) => {
       const hit = document.elementFromPoint(x, y);
       if (!hit || !sidebar.contains(hit)) return false;
       if ([...hit.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== "")) return false;
       for (let e = hit; e !== sidebar; e = e.parentElement) {
         if (getComputedStyle(e).backgroundColor !== "rgba(0, 0, 0, 0)") return false;
       }
       return true;
     };
     let y = Math.floor(box.top + box.height / 2);
     while (y < box.bottom - 1 && !bare(y)) y++;
     return { width: innerWidth, height: innerHeight, ratio: devicePixelRatio, x, y, bare: bare(y),
              colour: getComputedStyle(sidebar).backgroundColor };`,
  );
  assert.ok(view.bare, "a bare point of the sidebar");
  const shot = readPng(Buffer.from(await session.screenshot(), "base64"));
  assert.deepEqual(
    [shot.width, shot.height],
    [Math.round(view.width * view.ratio), Math.round(view.height * view.ratio)],
    "the screenshot's size is the viewport's",
  );
  const [r, g, b] = shot.pixel(Math.round(view.x * view.ratio), Math.round(view.y * view.ratio));
  assert.equal(`rgb(${r}, ${g}, ${b})`, view.colour, `the sidebar at (${view.x}, ${view.y})`);

  const stateFile = path.join(env.XDG_CONFIG_HOME, "br.com.brivanta.desktop", "settings", "app-state.json");
  await waitFor("the saved state", () => fs.existsSync(stateFile) && JSON.parse(fs.readFileSync(stateFile, "utf8")).lastLibraryId);
  assert.equal(JSON.parse(fs.readFileSync(stateFile, "utf8")).lastActiveSiteName, "Financeiro");

  // A reload starts the page anew: the token comes back from the saved session, the site from the state.
  await session.execute("window.beforeReload = true; location.reload();");
  await waitFor(
    "the libraries after the reload",
    async () =>
      (await session.execute("return window.beforeReload === undefined;")) &&
      JSON.stringify(await libraries()) === expected,
  );

  // The settings panel offers the desktop switches, but not the Office add-in's, which does not
  // exist on Linux.
  await session.click(await session.find('button[aria-label="Configurações"]'));
  const switches = () =>
    session.execute(
      `return [...document.querySelectorAll('[role="switch"]')].map((s) =>
         document.getElementById(s.getAttribute("aria-labelledby"))?.textContent ?? "");`,
    );
  await waitFor("the settings panel", async () => (await switches()).includes("Importar para Sites"));
  assert.deepEqual(await switches(), [
    "Atalho para sites favoritos",
    "Importar para Sites",
    "Manter em segundo plano ao fechar",
  ]);

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});
