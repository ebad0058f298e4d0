// A folder tree dragged from another program onto a folder of the library: a small GTK client
// (drag_source.py) offers its path as "text/uri-list" over XDND, and xdotool drags it with the
// real pointer of the display onto the folder's row. The tree then is in the tenant below that
// folder with the same bytes, its empty sub-folder included.
import { test } from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";

import { signInToFinanceiro, waitFor, wholeProgramRun } from "./harness.mjs";
import { movePointer, screenPoint, startHelper, xdotool as pointer } from "./pointer.mjs";

const run = wholeProgramRun();
const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

function sha256(data) {
  return crypto.createHash("sha256").update(data).digest("hex");
}

/** A local tree: Entrega/{a.txt, sub/b.bin, sub/vazia/}; answers its files' bytes. */
function makeTree() {
  const top = path.join(run.root, "local", "Entrega");
  fs.mkdirSync(path.join(top, "sub", "vazia"), { recursive: true });
  const files = {
    "a.txt": Buffer.from("primeiro arquivo\n"),
    "sub/b.bin": crypto.randomBytes(70_000),
  };
  for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(top, name), data);
  return { top, files };
}

function xdotool(...args) {
  pointer(run.env, ...args);
}

test("a folder tree dragged from another program onto a folder row is uploaded below that folder", async () => {
  const { top, files } = makeTree();
  const app = await run.launch();
  const { session } = app;

  await signInToFinanceiro(session);

  // Where the row of the folder "Relatórios" is on the screen: the window's inner position plus
  // the row's place in the page (the scale is 1 under Xvfb).
  const row = await waitFor("the folder row", () =>
    session.execute(
      `const li = [...document.querySelectorAll('.library-browser li[data-entry-type="folder"]')]
         .find((e) => e.querySelector(".entry-name")?.textContent === "Relatórios");
       if (!li) return null;
       const box = li.getBoundingClientRect();
       return { x: box.left + box.width / 2, y: box.top + box.height / 2, id: li.dataset.entryId };`,
    ),
  );
  const target = await screenPoint(session, row);

  // The source sits at the screen's bottom right, above the program's window.
  const source = startHelper(run.env, "drag_source.py", [1400, 820, top]);
  try {
    await waitFor("the drag source's window", () => source.lines.includes("ready"), 60000);
    const start = { x: 1460, y: 860 };
    xdotool("mousemove", String(start.x), String(start.y));
    xdotool("mousedown", "1");
    movePointer(run.env, start, target);
    // The page shows where the drop will land before it is let go.
    await waitFor(
      "the drop target under the pointer",
      async () => {
        xdotool("mousemove", String(target.x), String(target.y + 1));
        xdotool("mousemove", String(target.x), String(target.y));
        return session.execute(
          `const pill = document.querySelector(".drop-pill");
           const hovered = document.querySelector('[data-drop-target="true"]');
           return pill !== null && pill.textContent === "Salvar na pasta Relatórios" &&
             hovered?.dataset.entryId === arguments[0];`,
          [row.id],
        );
      },
      60000,
    );
    xdotool("mouseup", "1");
    await waitFor("the drag source to hand over its data", () => source.lines.includes("sent"), 60000);

    for (const [name, data] of Object.entries(files)) {
      const uploaded = name;
      const found = await waitFor(
        `${uploaded} in the tenant`,
        async () => {
          try {
            return await run.fake.item({ drive: DRIVE, path: `/Relatórios/Entrega/${uploaded}` });
          } catch {
            return null;
          }
        },
        120000,
      );
      assert.equal(found.content.sha256, sha256(data), uploaded);
    }
    const empty = await run.fake.item({ drive: DRIVE, path: "/Relatórios/Entrega/sub/vazia" });
    assert.ok(empty.item.folder, "the empty folder was not made");
    await waitFor(
      "the summary",
      () =>
        session.execute(
          `return [...document.querySelectorAll("*")].some((e) =>
             e.children.length === 0 && e.textContent === "2 arquivo(s) enviado(s).");`,
        ),
      60000,
    );
  } finally {
    await source.stop();
  }

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});
