// Files dropped from the desktop in a real browser (Debian's Chromium, headless) against the fake
// tenant: the host's drop events come from the harness, the uploads reach the fake Graph. While
// the drop's name-conflict question waits, another drop starts nothing.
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

function drop(paths: string[]): Promise<void> {
  return run.page.evaluate((dropped) => {
    window.e2eHostEmit("brivanta://file-drop", { paths: dropped, position: null });
  }, paths);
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
});
