// Previews inside WebKitGTK: a picture of the gallery loaded from its download address, and a PDF
// file shown by its placeholder (a frame of its content stays empty in the program's window).
import { test } from "node:test";
import assert from "node:assert/strict";

import { waitFor, wholeProgramRun } from "./harness.mjs";
import { signInWithLibraries } from "./picker.mjs";
import { previewFixture } from "../fakes/previewFixture.mjs";

const run = wholeProgramRun();
const LOAD_MS = 60000;

// Opens the entry's context menu and chooses "Pré-visualizar" (React listens on the page's root).
async function preview(session, name) {
  await waitFor(`the preview of ${name}`, () =>
    session.execute(
      `const name = [...document.querySelectorAll(".library-browser .entry-name")]
         .find((e) => e.textContent === arguments[0]);
       if (!name) return false;
       name.closest("li").dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 200, clientY: 200 }));
       const item = [...document.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent === "Pré-visualizar");
       if (!item) return false;
       item.click();
       return true;`,
      [name],
    ),
  LOAD_MS);
}

async function closePreview(session) {
  await session.click(await session.find('.preview-card button[aria-label="Fechar"]'));
  await waitFor("the preview to close", async () => !(await session.execute("return !!document.querySelector('.preview-card')")));
}

test("a gallery picture shows inside the program's window; a PDF shows its placeholder", async () => {
  await run.fake.loadFixture(previewFixture());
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

  // A frame with the PDF's content stays an empty page in the program's window, so the program
  // shows the thumbnail, here (no thumbnail in the fake tenant) the placeholder.
  await preview(session, "Relatório.pdf");
  const shown = await waitFor(
    "the PDF's placeholder",
    () =>
      session.execute(
        `const box = document.querySelector(".preview-card .preview-placeholder-box");
         return box && { label: box.textContent, frames: document.querySelectorAll(".preview-card iframe").length };`,
      ),
    LOAD_MS,
  );
  assert.deepEqual(shown, { label: "PDF", frames: 0 });
  await closePreview(session);

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});
