// Files dropped from the desktop in a real browser (Debian's Chromium, headless) against the fake
// tenant: the host's drop events come from the harness, the uploads reach the fake Graph. While
// the drop's name-conflict question or a dialog of the row menu waits, a drop starts nothing; a
// search result's folder takes a drop under its own name.
import { describe, expect, it } from "vitest";
import { appHarnessRun, openFinanceSite } from "./support";

declare global {
  interface Window {
    e2eHostEmit(event: string, payload: unknown): void;
    e2eSeedFile(path: string, contents: string): void;
  }
}

const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

const run = appHarnessRun();

async function existsAt(path: string): Promise<boolean> {
  try {
    await run.fake.item({ drive: DRIVE, path, id: undefined });
    return true;
  } catch {
    return false;
  }
}

async function uploads(): Promise<string[]> {
  return run.page.evaluate(() =>
    window.e2eHostCalls
      .filter((call) => call.name === "upload_file_to_sharepoint")
      .map((call) => `${String(call.args.filePath)} ${String(call.args.conflictBehavior)}`),
  );
}

type Point = { x: number; y: number } | null;

function drop(paths: string[], position: Point = null): Promise<void> {
  return run.page.evaluate(
    ([dropped, at]) => {
      window.e2eHostEmit("brivanta://file-drop", { paths: dropped, position: at });
    },
    [paths, position] as const,
  );
}

function hover(paths: string[], position: Point): Promise<void> {
  return run.page.evaluate(
    ([dropped, at]) => {
      window.e2eHostEmit("brivanta://file-drop-hover", { paths: dropped, position: at });
    },
    [paths, position] as const,
  );
}

function browserRow(name: string) {
  return run.page.locator(".library-browser .entry-row", {
    has: run.page.getByRole("button", { name, exact: true }),
  });
}

/** The middle of the row of `name`, in the window's coordinates. */
async function middleOf(name: string): Promise<{ x: number; y: number }> {
  const box = await browserRow(name).boundingBox();
  if (box === null) throw new Error(`the row ${name} is not shown`);
  return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
}

/**
 * The library root, signed in: the first test of the file opens the site; a later one finds the
 * page open (the saved session signs in again after a reload) and goes back to the root. What the
 * page asked of the host is forgotten either way.
 */
async function showRoot(): Promise<void> {
  const { page } = run;
  if ((await page.locator(".library-browser").count()) === 0) await openFinanceSite(run);
  const crumbs = page.getByRole("navigation", { name: "Caminho" }).getByRole("listitem");
  await crumbs.first().waitFor();
  if ((await crumbs.count()) > 1) {
    await crumbs.first().getByRole("button", { name: "Documentos" }).click();
    await expect.poll(() => crumbs.count()).toBe(1);
  }
  await page.evaluate(() => {
    window.e2eHostCalls = [];
  });
}

async function settled(): Promise<void> {
  await expect
    .poll(() => run.page.locator(".library-browser").getAttribute("aria-busy"))
    .toBe("false");
}

describe("files dropped from the desktop in Chromium against the fake tenant", () => {
  it(
    "starts no second batch while the first one's name-conflict question is open",
    { timeout: 300_000 },
    async () => {
      await openFinanceSite(run);
      const { page } = run;
      await page.locator(".library-browser .entry-row", { hasText: "notas.txt" }).waitFor();
      await page.evaluate(() => {
        window.e2eSeedFile("/home/ana/notas.txt", "local notes");
        window.e2eSeedFile("/home/ana/extra.txt", "extra");
      });

      await drop(["/home/ana/notas.txt"]);
      const question = page.locator("#brivanta-native-upload-conflict-dialog");
      await question.waitFor();
      await drop(["/home/ana/extra.txt"]);

      await question.getByRole("button", { name: "Cancelar" }).click();
      await expect
        .poll(() => page.getByText("Upload concluído com pendências").count())
        .toBeGreaterThan(0);
      expect(await uploads()).toEqual(["/home/ana/notas.txt fail"]);
      expect(await existsAt("/extra.txt")).toBe(false);

      // With the question answered, a drop uploads again.
      await drop(["/home/ana/extra.txt"]);
      await expect.poll(() => existsAt("/extra.txt")).toBe(true);
    },
  );

  it(
    "uploads nothing while the row menu's move or rename dialog is open",
    { timeout: 300_000 },
    async () => {
      await showRoot();
      const { page } = run;
      const notas = browserRow("notas.txt");
      await notas.waitFor();
      await settled();
      await page.evaluate(() => {
        window.e2eSeedFile("/home/ana/atras-mover.txt", "behind the move dialog");
        window.e2eSeedFile("/home/ana/atras-renomear.txt", "behind the rename dialog");
        window.e2eSeedFile("/home/ana/depois.txt", "after");
      });
      const projetos = await middleOf("Projetos");

      for (const [entry, title, path] of [
        ["Mover para...", 'Mover "notas.txt"', "/home/ana/atras-mover.txt"],
        ["Renomear", "Renomear Item", "/home/ana/atras-renomear.txt"],
      ] as const) {
        await notas.hover();
        await notas.getByRole("button", { name: "Mais ações para notas.txt" }).click();
        await page.getByRole("menuitem", { name: entry }).click();
        const dialog = page.getByRole("dialog", { name: title });
        await dialog.waitFor();
        await hover([path], projetos);
        await drop([path], projetos);
        await dialog.getByRole("button", { name: "Cancelar" }).click();
        await expect.poll(() => dialog.count()).toBe(0);
      }

      // With the dialogs closed, a drop uploads again; only it was sent.
      await drop(["/home/ana/depois.txt"]);
      await expect.poll(() => existsAt("/depois.txt")).toBe(true);
      expect(await uploads()).toEqual(["/home/ana/depois.txt fail"]);
      expect(await existsAt("/Projetos/atras-mover.txt")).toBe(false);
      expect(await existsAt("/Projetos/atras-renomear.txt")).toBe(false);
    },
  );

  it(
    "a drop onto a search result's folder names that folder and uploads into it",
    { timeout: 300_000 },
    async () => {
      await showRoot();
      const { page } = run;
      await browserRow("notas.txt").waitFor();
      await browserRow("Projetos").getByRole("button", { name: "Projetos", exact: true }).click();
      await expect
        .poll(() =>
          page.getByRole("navigation", { name: "Caminho" }).getByRole("listitem").allTextContents(),
        )
        .toEqual(["Documentos", "Projetos"]);
      await settled();

      // "relat" over the whole library, from inside Projetos: Relatórios is a result, not an entry here.
      await page.getByRole("searchbox", { name: "Pesquisar" }).fill("relat");
      await page.locator(".search-filter-toggle").click();
      const filters = page.getByRole("group", { name: "Filtros" });
      await filters.getByRole("button", { name: "Tudo", exact: true }).click();
      await page.locator(".header-layer").click({ position: { x: 5, y: 300 } });
      await expect.poll(() => filters.count()).toBe(0);
      await browserRow("Relatórios").waitFor();
      await settled();

      const local = "/home/ana/Relatório 2024.xlsx";
      await page.evaluate((path) => {
        window.e2eSeedFile(path, "a local copy");
      }, local);
      const target = await middleOf("Relatórios");
      await hover([local], target);
      await expect
        .poll(() => page.locator(".drop-pill").textContent())
        .toBe("Salvar na pasta Relatórios");

      await drop([local], target);
      const question = page.locator("#brivanta-native-upload-conflict-dialog");
      await question.waitFor();
      expect(await question.textContent()).toContain(
        "O arquivo Relatório 2024.xlsx já existe em Relatórios.",
      );
      await question.getByRole("button", { name: "Manter ambos" }).click();
      await expect
        .poll(() => page.getByText("Upload concluído", { exact: true }).count())
        .toBeGreaterThan(0);

      const folder = (await run.fake.item({
        drive: DRIVE,
        path: "/Relatórios",
        id: undefined,
      })) as {
        item: { id: string };
      };
      const sent = await page.evaluate(() =>
        window.e2eHostCalls
          .filter((call) => call.name === "upload_file_to_sharepoint")
          .map((call) => `${String(call.args.parentId)} ${String(call.args.conflictBehavior)}`),
      );
      expect(sent).toEqual([`${folder.item.id} fail`, `${folder.item.id} rename`]);
    },
  );
});
