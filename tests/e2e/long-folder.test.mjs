// A long folder in WebKitGTK: the list and the grid draw only the rows near the visible part, and
// scrolled to the folder's end (the scroll bar dragged down, End) they come to rest there, with
// the last entry on screen.
import { test } from "node:test";
import assert from "node:assert/strict";

import { fixtureWithLongFolder, signInToFinanceiro, waitFor, wholeProgramRun } from "./harness.mjs";

const COUNT = 1500;
const FOLDER = "Mil e quinhentos";
const LAST = `item-${COUNT}.txt`;

const run = wholeProgramRun();

// Where the browser's scrolling body is, and whether entry `arguments[0]` is drawn inside its
// visible part.
const PLACE = `
  const body = document.querySelector(".library-browser .browser-body");
  const name = [...body.querySelectorAll(".entry-name")].find((e) => e.textContent === arguments[0]);
  const a = name?.getBoundingClientRect();
  const b = body.getBoundingClientRect();
  return { top: body.scrollTop, end: body.scrollHeight - body.clientHeight,
           shown: a !== undefined && a.bottom > b.top && a.top < b.bottom };`;

test("a long folder scrolled to its end at once rests there with its last entry on screen, in the list and the grid", async () => {
  await run.fake.loadFixture(fixtureWithLongFolder(FOLDER, COUNT, 1500));
  const app = await run.launch();
  const { session } = app;
  await signInToFinanceiro(session);
  await waitFor(`the folder ${FOLDER}`, () =>
    session.execute(
      `const name = [...document.querySelectorAll(".library-browser .entry-name")].find((e) => e.textContent === arguments[0]);
       if (!name) return false;
       name.click();
       return true;`,
      [FOLDER],
    ),
  );
  await waitFor("the folder's first entry", async () => (await session.execute(PLACE, ["item-0001.txt"])).shown);

  for (const view of ["Lista", "Grade"]) {
    await session.execute(
      `[...document.querySelectorAll(".library-browser button")].find((b) => b.getAttribute("aria-label") === arguments[0]).click();`,
      [view],
    );
    await waitFor(`the ${view} view at the folder's top`, async () => {
      await session.execute(`document.querySelector(".library-browser .browser-body").scrollTop = 0;`);
      return (await session.execute(PLACE, ["item-0001.txt"])).shown;
    });
    // Once: the rows near the end are drawn in place of those at the top, and the body's content
    // must keep its height while they are, or the scroll position is cut down and stays there.
    await session.execute(`const body = document.querySelector(".library-browser .browser-body");
                           body.scrollTop = body.scrollHeight;`);
    let place;
    await waitFor(
      `${LAST} on screen with the ${view} view at its end`,
      async () => {
        place = await session.execute(PLACE, [LAST]);
        return place.shown && place.top >= place.end - 1;
      },
      10000,
    ).catch(() => {
      assert.fail(`${view}: scrolled to ${place?.top} of ${place?.end}, ${LAST} ${place?.shown ? "" : "not "}on screen`);
    });
  }

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  assert.equal(await app.exited(), "0");
});
