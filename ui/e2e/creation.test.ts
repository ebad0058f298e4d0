// Creating in a folder in a real browser (Debian's Chromium, headless) against the fake tenant:
// a new folder, a blank document of each kind (each lands with its type and the package's
// bytes), and two files chosen in the file picker, one of them settled with "Manter ambos".
import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { blankContent } from "../src/lib/newDocuments";
import { appHarnessRun, openFinanceSite } from "./support";

const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

const run = appHarnessRun();

interface TenantItem {
  item: { id: string; file?: { mimeType?: string }; folder?: object };
  content?: { sha256: string; size: number };
}

async function tenantItem(path: string): Promise<TenantItem | null> {
  try {
    return (await run.fake.item({ drive: DRIVE, path, id: undefined })) as TenantItem;
  } catch {
    return null;
  }
}

/** The last address the page asked the desktop to open for `file`, if any. */
async function opened(file: string): Promise<string | undefined> {
  const paths = await run.page.evaluate(() =>
    window.e2eHostCalls
      .filter((c) => c.name === "open_path_in_default_app")
      .map((c) => String(c.args.path)),
  );
  return paths.findLast((p) => p.includes(file));
}

function sha256(bytes: Uint8Array | string): string {
  return createHash("sha256").update(bytes).digest("hex");
}

describe("creating in a folder in Chromium against the fake tenant", () => {
  it(
    "makes a folder and one document of each kind, and uploads two picked files settling a conflict",
    { timeout: 300_000 },
    async () => {
      await openFinanceSite(run);
      const { page } = run;
      await page.locator(".library-browser .entry-row").first().waitFor();

      const novo = async (entry: string) => {
        await page.getByRole("button", { name: "Novo", exact: true }).click();
        await page
          .getByRole("menu", { name: "Novo" })
          .getByRole("menuitem", { name: entry })
          .click();
      };

      await novo("Pasta");
      const folderDialog = page.getByRole("dialog", { name: "Nova Pasta" });
      await folderDialog.getByRole("textbox", { name: "Nome da pasta" }).fill("Contratos 2026");
      await folderDialog.getByRole("button", { name: "Criar Pasta" }).click();
      await expect
        .poll(async () => (await tenantItem("/Contratos 2026"))?.item.folder)
        .toBeTruthy();
      await page.getByRole("button", { name: "Contratos 2026", exact: true }).waitFor();

      // Each kind with the link its new document is opened by (a text file is not opened).
      const kinds = [
        ["Documento Word (.docx)", "Documento Word", "Ata", "Ata.docx", "docx", "ms-word:"],
        [
          "Apresentação PowerPoint (.pptx)",
          "Apresentação PowerPoint",
          "Pitch",
          "Pitch.pptx",
          "pptx",
          "ms-powerpoint:",
        ],
        ["Planilha Excel (.xlsx)", "Planilha Excel", "Custos", "Custos.xlsx", "xlsx", "ms-excel:"],
        ["Arquivo de texto (.txt)", "Arquivo de texto", "Leia-me", "Leia-me.txt", "txt", null],
      ] as const;
      for (const [entry, label, name, file, type, link] of kinds) {
        await novo(entry);
        const prompt = page.getByRole("dialog", { name: label });
        await prompt.getByRole("textbox", { name: "Nome do arquivo" }).fill(name);
        await prompt.getByRole("button", { name: "Criar", exact: true }).click();
        await prompt.waitFor({ state: "detached" });
        await expect
          .poll(async () => (await tenantItem(`/${file}`))?.content?.sha256)
          .toBe(sha256(blankContent(type)));
        // The new document is opened once the listing shows it. Waited for, so that the page
        // is done with it before the next menu opens: a notification arriving meanwhile grows
        // the stack in the corner over the menu's last entries and takes the click.
        if (link !== null) await expect.poll(() => opened(file)).toMatch(new RegExp(`^${link}`));
      }
      expect(await opened("Leia-me.txt")).toBeUndefined();
      const docx = await tenantItem("/Ata.docx");
      expect(docx?.item.file?.mimeType).toBe(
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
      );
      expect((await tenantItem("/Leia-me.txt"))?.content?.size).toBe(0);

      // Two files picked, one of which is already there: kept both.
      const existing = "notas.txt";
      const before = await tenantItem(`/${existing}`);
      const chooser = page.waitForEvent("filechooser");
      await page.getByRole("button", { name: "Upload", exact: true }).click();
      await (
        await chooser
      ).setFiles([
        { name: "novo.txt", mimeType: "text/plain", buffer: Buffer.from("novo\n") },
        { name: existing, mimeType: "text/plain", buffer: Buffer.from("outra versão\n") },
      ]);
      const conflict = page.locator("#brivanta-upload-conflict-dialog");
      await conflict.getByRole("button", { name: "Manter ambos" }).click();
      await expect
        .poll(async () => (await tenantItem("/novo.txt"))?.content?.sha256)
        .toBe(sha256("novo\n"));
      await expect
        .poll(async () => (await tenantItem("/notas 1.txt"))?.content?.sha256)
        .toBe(sha256("outra versão\n"));
      expect((await tenantItem(`/${existing}`))?.content?.sha256).toBe(before?.content?.sha256);
      await page
        .getByText("2 arquivo(s) enviado(s) (1 duplicado(s)).", { exact: false })
        .first()
        .waitFor();
    },
  );
});
