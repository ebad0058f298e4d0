// The blank documents of the "Novo" menu, opened by programs that are not ours: LibreOffice
// (headless) turns each into a PDF, and the Python readers of Word and Excel files open them.
import { execFile } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { promisify } from "node:util";
import { afterAll, describe, expect, it } from "vitest";
import { blankContent, NEW_DOCUMENT_KINDS, newDocumentFileName } from "../src/lib/newDocuments";

const run = promisify(execFile);
// Debian's interpreter, where python3-docx and python3-openpyxl are installed (a PATH may put
// another Python first).
const PYTHON = "/usr/bin/python3";
const dir = mkdtempSync(join(tmpdir(), "brivanta-blank-"));
const files = NEW_DOCUMENT_KINDS.map((kind) => {
  const path = join(dir, newDocumentFileName(kind.defaultName, kind));
  writeFileSync(path, blankContent(kind.type));
  return { kind, path };
});

afterAll(() => {
  rmSync(dir, { recursive: true, force: true });
});

function pathOf(type: string): string {
  const found = files.find((f) => f.kind.type === type);
  if (found === undefined) throw new Error(type);
  return found.path;
}

describe("the blank documents in independent readers", () => {
  it("LibreOffice converts each of the four kinds to a PDF", async () => {
    const out = join(dir, "pdf");
    // A profile of its own, so that a LibreOffice already running for the user is left alone.
    const profile = pathToFileURL(join(dir, "profile")).href;
    await run(
      "soffice",
      [
        `-env:UserInstallation=${profile}`,
        "--headless",
        "--norestore",
        "--convert-to",
        "pdf",
        "--outdir",
        out,
        ...files.map((f) => f.path),
      ],
      { timeout: 600_000 },
    );
    for (const { kind, path } of files) {
      const pdf = join(out, `${kind.defaultName}.pdf`);
      expect(existsSync(pdf), path).toBe(true);
      expect(statSync(pdf).size, pdf).toBeGreaterThan(0);
    }
  });

  it("python-docx reads one empty paragraph; openpyxl one empty sheet Planilha1", async () => {
    const docx = await run(PYTHON, [
      "-c",
      "import docx, sys; d = docx.Document(sys.argv[1]); print(len(d.paragraphs), repr(d.paragraphs[0].text))",
      pathOf("docx"),
    ]);
    expect(docx.stdout.trim()).toBe("1 ''");
    const xlsx = await run(PYTHON, [
      "-c",
      "import openpyxl, sys; b = openpyxl.load_workbook(sys.argv[1]); s = b.active; print(b.sheetnames, s.max_row, s.max_column, s['A1'].value)",
      pathOf("xlsx"),
    ]);
    expect(xlsx.stdout.trim()).toBe("['Planilha1'] 1 1 None");
  });
});
