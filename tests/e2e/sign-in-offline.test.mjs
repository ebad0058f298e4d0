// Signing in while the identity host cannot be reached: the in-app window's failed load ends the
// attempt within seconds with a text the user understands, and signing in works once the host is
// back, even when a sub-resource of the sign-in page fails.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { waitFor, wholeProgramRun } from "./harness.mjs";

const run = wholeProgramRun();
const NO_CONNECTION =
  "Não foi possível abrir a página de login da Microsoft: sem conexão com a internet ou com o servidor de login. " +
  "Verifique sua conexão e tente novamente.";
// Well below the sign-in's own wait of 180 s, with room for a busy machine.
const FAILS_WITHIN_MS = 60000;

test("without the identity host the sign-in fails at once with a clear text; with it back it works", async () => {
  const app = await run.launch();
  const { session } = app;
  const log = () => fs.readFileSync(path.join(run.env.XDG_DATA_HOME, "Brivanta", "logs", "brivanta.log"), "utf8");
  // The text of a failure shown since the last attempt began (earlier ones are marked seen).
  const alert = () =>
    session.execute(
      `const box = document.querySelector('.error-box[role="alert"]:not([data-seen])'); return box ? box.textContent : null;`,
    );
  const markAlertsSeen = () =>
    session.execute(`document.querySelectorAll('.error-box[role="alert"]').forEach((b) => { b.dataset.seen = "1"; });`);
  const signInWindows = () =>
    execFileSync("xwininfo", ["-root", "-tree", "-display", run.env.DISPLAY], { encoding: "utf8" })
      .split("\n")
      .filter((line) => line.includes('"Entrar com Microsoft"')).length;
  const signIn = async () => {
    await markAlertsSeen();
    await session.click(await session.findButton("Entrar com Microsoft"));
  };
  const failure = async (what) => {
    const started = Date.now();
    await signIn();
    const text = await waitFor(what, alert, FAILS_WITHIN_MS);
    return { text, elapsed: Date.now() - started };
  };

  await session.type(await waitFor("the e-mail field", () => session.find("#login-email")), "ana.souza@contoso.com");

  // Nothing listens at the identity host's port.
  await run.stopFakes();
  const refused = await failure("the failure of a refused connection");
  assert.equal(refused.text, `Falha no login${NO_CONNECTION}`);
  assert.ok(refused.elapsed < FAILS_WITHIN_MS, `${refused.elapsed} ms`);
  await waitFor("the sign-in window to close", () => signInWindows() === 0);
  assert.ok(await session.findButton("Entrar com Microsoft"), "the login screen offers to try again");
  assert.match(log(), /\[auth-backend\] login page failed: connection_refused \(.+\)\n/);
  assert.match(log(), /\[auth-backend\] progress: login_page_failed:connection_refused\n/);

  // The host answers, but resets the connection of the sign-in page.
  await run.startFakes();
  await run.fake.setFault({ method: "GET", path: "*/oauth2/v2.0/authorize", reset: true });
  const reset = await failure("the failure of a reset connection");
  assert.equal(reset.text, `Falha no login${NO_CONNECTION}`);
  await waitFor("the sign-in window to close", () => signInWindows() === 0);
  assert.match(log(), /\[auth-backend\] login page failed: connection_lost \(.+\)\n/);
  // No address query (state, challenge, hint) in the sign-in lines.
  assert.doesNotMatch(log(), /state=|code_challenge|login_hint/);

  // The host is back; an image of the sign-in page that cannot load does not end the attempt.
  await run.fake.clearFaults();
  await run.fake.setSettings({ authorizeSubresource: "http://127.0.0.1:9/missing.png" });
  await signIn();
  await waitFor("the connect-site screen", () => session.find(".connect-site input"), FAILS_WITHIN_MS);
  assert.equal((await session.invoke("command", "auth_get_saved_username")).value, "ana.souza@contoso.com");
  const authorize = (await run.fake.requestLog()).filter((e) => e.path.endsWith("/oauth2/v2.0/authorize"));
  assert.equal(authorize.at(-1).status, 200, "the sign-in page with its image was shown");

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});
