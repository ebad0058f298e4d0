// Previews inside WebKitGTK: a picture of the gallery loaded from its download address, a PDF file
// from its content in WebKit's PDF viewer, Office documents in the preview service's page (by its
// address and by a posted form), and "Abrir no SharePoint" of a preview that cannot be framed
// reaching the default browser.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { fromRowMenu, waitFor, wholeProgramRun } from "./harness.mjs";
import { signInWithLibraries } from "./picker.mjs";
import { previewFixture } from "../fakes/previewFixture.mjs";

const run = wholeProgramRun();
const LOAD_MS = 60000;
const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

// Office documents whose preview the service offers by a posted form, or at an address that no
// frame of the page may show.
const OFFICE_ITEMS = [
  { name: "Postado.docx", content: "postado", preview: { postUrl: "{page}", postParameters: '{"access_token":"t0k"}' } },
  { name: "Externo.docx", content: "externo", preview: { getUrl: "https://elsewhere.example/preview" } },
];

// The default browser of this run's home: a recorder that writes the address it was given.
function registerBrowser() {
  const { env, root } = run;
  const record = path.join(root, "browser-address");
  const script = path.join(root, "browser.sh");
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s' "$1" > "${record}.part" && mv "${record}.part" "${record}"\n`, {
    mode: 0o755,
  });
  const applications = path.join(env.XDG_DATA_HOME, "applications");
  fs.mkdirSync(applications, { recursive: true });
  fs.writeFileSync(
    path.join(applications, "brivanta-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Browser\nExec=${script} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n`,
  );
  const defaults = "[Default Applications]\nx-scheme-handler/https=brivanta-browser.desktop\nx-scheme-handler/http=brivanta-browser.desktop\n";
  fs.writeFileSync(path.join(applications, "mimeapps.list"), defaults);
  fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, "mimeapps.list"), defaults);
  return record;
}

// What the preview service's page shows in the preview's frame, read from inside the frame.
// The service's page, of another origin, cannot reach the program's bridge: the page's calls are
// events on the program's window, which a frame of another origin cannot dispatch.
async function servicePage(session) {
  const frame = await waitFor("the preview frame", () => session.find(".preview-card iframe.preview-frame"), LOAD_MS);
  try {
    await session.frame(frame);
    const shown = await waitFor(
      "the preview service's page",
      () =>
        session.execute(
          `const main = document.querySelector("#preview-document");
           return main && { name: main.querySelector("h1").textContent, method: main.dataset.method,
                            posted: [...main.querySelectorAll("#posted dt")].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]) };`,
        ),
      LOAD_MS,
    );
    const reach = await session.execute(
      `try {
         window.top.dispatchEvent(new CustomEvent("brivanta:invoke", { detail: '1 {"kind":"command","name":"health_check"}' }));
         return "dispatched";
       } catch (e) {
         return e.name;
       }`,
    );
    assert.equal(reach, "SecurityError");
    return shown;
  } finally {
    await session.frame();
  }
}

// Opens the entry's preview from its context menu.
const preview = (session, name) => fromRowMenu(session, name, "Pré-visualizar");

// The card scales in as it opens, which moves its close button by about half the button's width;
// the driver takes the click's point from the button's box and the press reaches the page later,
// so on a busy machine a point taken while the card still moved misses the button. The click
// waits for the card to stand still, and is made again while the card stays.
async function closePreview(session) {
  const gone = async () => !(await session.execute("return !!document.querySelector('.preview-card')"));
  await waitFor(
    "the preview to close",
    async () => {
      const still = await session.execute(
        `const card = document.querySelector(".preview-card");
         return !card || card.getAnimations().every((a) => a.playState === "finished");`,
      );
      if (!still) return false;
      await session.click(await session.find('.preview-card button[aria-label="Fechar"]')).catch(() => {});
      return waitFor("the preview gone after the click", gone, 5000).catch(() => false);
    },
    LOAD_MS,
  );
}

test("a gallery picture, a PDF and Office previews show inside the program's window; an unframeable preview opens on SharePoint", async () => {
  const fixture = previewFixture();
  fixture.sites[0].drives[0].items.push(...structuredClone(OFFICE_ITEMS));
  await run.fake.loadFixture(fixture);
  const browser = registerBrowser();
  const app = await run.launch();
  const { session } = app;
  await signInWithLibraries(session);
  await session.click(await waitFor("the what's new dialog", () => session.findButton("Entendi, vamos lá!")));

  await preview(session, "Galeria 1.png");
  const picture = await waitFor(
    "the picture",
    () =>
      session.execute(
        `const img = document.querySelector(".preview-card img.preview-image");
         return img && img.complete && img.naturalWidth > 0 ? [img.naturalWidth, img.src] : null;`,
      ),
    LOAD_MS,
  );
  assert.equal(picture[0], 2);
  assert.match(picture[1], /^http:\/\/127\.0\.0\.1:17802\//);
  // The gallery holds the listing's four pictures (foto.jpg and the three PNG files).
  assert.match(await session.execute("return document.querySelector('.preview-heading p').textContent"), /^[1-4] de 4$/);
  await closePreview(session);

  // The PDF's content in a frame of its own: WebKit's PDF viewer inside it counts the file's page.
  await preview(session, "Relatório.pdf");
  const pdf = await waitFor("the PDF frame", () => session.find(".preview-card iframe.preview-pdf"), LOAD_MS);
  const shown = await waitFor(
    "the PDF document in its frame",
    () =>
      session.execute(
        `const frame = document.querySelector(".preview-card iframe.preview-pdf");
         const doc = frame && frame.contentDocument;
         return doc && doc.contentType === "application/pdf" && doc.querySelector("iframe") && [frame.src, doc.contentType];`,
      ),
    LOAD_MS,
  );
  assert.match(shown[0], /^blob:/);
  await session.frame(pdf);
  try {
    const viewer = await session.find("iframe");
    await session.frame(viewer);
    const pages = await waitFor(
      "the PDF viewer's pages",
      () => session.execute("const app = window.PDFViewerApplication; return app && app.pagesCount > 0 && app.pagesCount;"),
      LOAD_MS,
    );
    assert.equal(pages, 1);
  } finally {
    await session.frame();
  }
  await closePreview(session);

  // The preview service's page inside the preview's frame, by its address and by a posted form.
  await preview(session, "Plano.docx");
  assert.deepEqual(await servicePage(session), { name: "Plano.docx", method: "GET", posted: [] });
  await closePreview(session);
  await preview(session, "Postado.docx");
  assert.deepEqual(await servicePage(session), { name: "Postado.docx", method: "POST", posted: [["access_token", "t0k"]] });
  await closePreview(session);

  // An earlier version of a text file in the version view's frame, from its content.
  await fromRowMenu(session, "Ata.txt", "Histórico de versões");
  await waitFor("the version list", () =>
    session.execute(
      `const card = [...document.querySelectorAll(".version-card")].find((c) => c.querySelector("strong").textContent === "Versão 1.0");
       const view = card && [...card.querySelectorAll("button")].find((b) => b.textContent === "Visualizar");
       if (!view) return false;
       view.click();
       return true;`,
    ),
  LOAD_MS);
  const version = await waitFor(
    "the version in its frame",
    () =>
      session.execute(
        `const frame = document.querySelector(".versions-view iframe.versions-frame");
         const doc = frame && frame.contentDocument;
         return doc && doc.body && doc.body.innerText.trim() !== "" && [frame.src, doc.contentType, doc.body.innerText.trim()];`,
      ),
    LOAD_MS,
  );
  assert.match(version[0], /^blob:/);
  assert.deepEqual(version.slice(1), ["text/plain", "primeira versão"]);
  await waitFor("the version dialogs to close", () =>
    session.execute(
      `const close = [...document.querySelectorAll('[role="dialog"] button')].filter((b) => b.textContent === "Fechar");
       close.at(-1)?.click();
       return close.length === 0;`,
    ),
  LOAD_MS);

  // A preview address on a host no frame may show: the unavailable panel, whose button opens the
  // document's web address in the default browser.
  await preview(session, "Externo.docx");
  await session.click(await waitFor("the unavailable panel", () => session.findButton("Abrir no SharePoint"), LOAD_MS));
  await waitFor("the browser", () => fs.existsSync(browser), LOAD_MS);
  const { item } = await run.fake.item({ drive: DRIVE, path: "/Externo.docx" });
  assert.equal(fs.readFileSync(browser, "utf8"), item.webUrl);
  assert.equal(await session.execute("return document.querySelectorAll('.preview-card iframe').length"), 0);
  await closePreview(session);

  // The window itself never leaves its page, not even for an address its frames may show: the
  // driver's next call waits for each navigation to end, refused or not.
  const page = await session.execute("window.stayed = true; return location.href;");
  const previewPage = `${run.fake.apiBase}/_preview/${encodeURIComponent(item.id)}`;
  for (const away of [previewPage, "data:text/html,<title>away</title>"]) {
    await session.execute("location.href = arguments[0];", [away]);
    assert.deepEqual(await session.execute("return [location.href, document.title, window.stayed];"), [
      page,
      "Brivanta Desktop",
      true,
    ]);
  }
  assert.equal((await session.invoke("command", "health_check")).ok, true);

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});
