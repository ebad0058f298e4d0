import { describe, expect, it, vi } from "vitest";
import {
  cleanUploadName,
  folderOfPath,
  freshWebAddress,
  officeLink,
  officePrefix,
  officeWebAddress,
  uploadKey,
  uploadSummary,
  type UploadCounts,
} from "./documentRules";

const WEB = "https://host/sites/a/Documentos/";

describe("officePrefix", () => {
  it.each<[string, string | undefined, string | null]>([
    ["Relatório.docx", `${WEB}Relatório.docx`, "ms-word:ofe|u|"],
    ["velho.DOC", `${WEB}velho.DOC`, "ms-word:ofe|u|"],
    ["dados.CSV", `${WEB}dados.CSV`, "ms-excel:ofe|u|"],
    ["conta.xlsm", `${WEB}conta.xlsm`, "ms-excel:ofe|u|"],
    ["slides.pptx", `${WEB}slides.pptx`, "ms-powerpoint:ofe|u|"],
    ["Modelo.dotx", `${WEB}Modelo.dotx`, null],
    ["Apresentação.ppsx", `${WEB}Apresentação.ppsx`, null],
    ["Relatório.docx", undefined, null],
    ["Relatório.docx", "", null],
    ["notas.txt", `${WEB}notas.txt`, null],
    ["docx", `${WEB}docx`, null],
    ["plano.constructor", `${WEB}plano.constructor`, null],
    ["x.__proto__", `${WEB}x.__proto__`, null],
  ])("%s (%s) → %s", (name, webUrl, prefix) => {
    expect(officePrefix(name, webUrl)).toBe(prefix);
  });
});

describe("officeWebAddress", () => {
  it.each<[string, string, string]>([
    [
      "https://host/sites/a/Documentos/Plano.docx",
      "docx",
      "https://host/:w:/r/sites/a/Documentos/Plano.docx",
    ],
    ["https://host/sites/a/C.xlsx?web=1#x", "xlsx", "https://host/:x:/r/sites/a/C.xlsx?web=1#x"],
    ["https://host/sites/a/Meu Plano.pptx", "pptx", "https://host/:p:/r/sites/a/Meu%20Plano.pptx"],
    ["https://host//sites/a/M.dotx", "dotx", "https://host/:w:/r/sites/a/M.dotx"],
    ["https://host/:x:/r/sites/a/C.xlsx", "xlsx", "https://host/:x:/r/sites/a/C.xlsx"],
    ["https://host/:W:/r/sites/a/P.docx", "docx", "https://host/:W:/r/sites/a/P.docx"],
    ["https://host/:wd:/r/sites/a/P.docx", "docx", "https://host/:wd:/r/sites/a/P.docx"],
    ["https://host/sites/a/notas.txt", "txt", "https://host/sites/a/notas.txt"],
    ["https://ho st/sites/a/P.docx", "docx", "https://ho st/:w:/r/sites/a/P.docx"],
    ["HTTPS://ho st", "docx", "HTTPS://ho st/:w:/r/"],
    ["sem endereço", "docx", "sem endereço"],
    ["https://host/sites/a/x.constructor", "constructor", "https://host/sites/a/x.constructor"],
    ["https://host/sites/a/x.__proto__", "__proto__", "https://host/sites/a/x.__proto__"],
  ])("%s (%s) → %s", (address, extension, expected) => {
    expect(officeWebAddress(address, extension)).toBe(expected);
  });

  it("puts the prefix before the rewritten address", () => {
    expect(
      officeLink("ms-word:ofe|u|", "https://host/sites/a/Documentos/Plano.docx", "Plano.docx"),
    ).toBe("ms-word:ofe|u|https://host/:w:/r/sites/a/Documentos/Plano.docx");
  });
});

describe("cleanUploadName", () => {
  it.each<[string, string]>([
    ["a:b?.txt ", "a_b_.txt"],
    ["...", "arquivo"],
    ["  ", "arquivo"],
    ['x"y\\z/w*<>|#%~.doc', "x_y_z_w_______.doc"],
    ["tab\there.txt", "tab_here.txt"],
    ["del\u007f.txt", "del_.txt"],
    ["notas. . ", "notas"],
    ["Relatório final.docx", "Relatório final.docx"],
  ])("%j → %j", (name, cleaned) => {
    expect(cleanUploadName(name)).toBe(cleaned);
  });
});

describe("uploadKey", () => {
  const a = { name: "a.txt", size: 3 };
  const b = { name: "b.txt", size: 10 };
  it("is the same for the same files in any order", () => {
    expect(uploadKey("d", "root", [a, b])).toBe(uploadKey("d", "root", [b, a]));
    expect(uploadKey("d", "root", [a, b])).toBe("d::root::a.txt|3;;b.txt|10");
  });
  it.each<[string, string, { name: string; size: number }[]]>([
    ["another library", "e", [a, b]],
    ["another folder", "f1", [a, b]],
    ["another size", "d", [a, { name: "b.txt", size: 11 }]],
    ["fewer files", "d", [a]],
  ])("differs for %s", (_case, where, files) => {
    const library = where === "f1" ? "d" : where;
    const folder = where === "f1" ? "f1" : "root";
    expect(uploadKey(library, folder, files)).not.toBe(uploadKey("d", "root", [a, b]));
  });
});

describe("uploadSummary", () => {
  const none: UploadCounts = { sent: 0, notSent: 0, cancelled: 0, duplicates: 0, errors: 0 };
  it.each<[Partial<UploadCounts>, string, string, string]>([
    [{ sent: 2 }, "Upload concluído", "2 arquivo(s) enviado(s).", "success"],
    [
      { sent: 1, duplicates: 1 },
      "Upload concluído",
      "1 arquivo(s) enviado(s) (1 duplicado(s)).",
      "success",
    ],
    [
      { sent: 1, notSent: 2, cancelled: 1, duplicates: 1, errors: 1 },
      "Upload concluído com pendências",
      "1 arquivo(s) enviado(s) (2 não enviado(s), 1 duplicado(s), 1 erro(s)).",
      "warning",
    ],
    [
      { notSent: 1, cancelled: 1, duplicates: 1 },
      "Upload não realizado",
      "Nenhum arquivo foi enviado (1 cancelado(s), 1 duplicado(s)).",
      "warning",
    ],
    [
      { notSent: 1, errors: 1 },
      "Upload não realizado",
      "Nenhum arquivo foi enviado (1 erro(s)).",
      "warning",
    ],
    [{}, "Upload não realizado", "Nenhum arquivo foi enviado.", "warning"],
  ])("%j → %s / %s", (counts, title, text, kind) => {
    expect(uploadSummary({ ...none, ...counts })).toEqual({ title, text, kind });
  });
});

describe("folderOfPath", () => {
  it.each<[string, string]>([
    ["/home/u/Downloads/a.txt", "/home/u/Downloads"],
    ["C:\\Users\\u\\a.txt", "C:\\Users\\u"],
    ["/a.txt", "/a.txt"],
    ["a.txt", "a.txt"],
  ])("%s → %s", (path, folder) => {
    expect(folderOfPath(path)).toBe(folder);
  });
});

describe("freshWebAddress", () => {
  const known = "https://host/sites/a/Velho.docx";
  const fresh = "https://host/sites/a/Novo.docx";
  const later =
    (ms: number, value: string | undefined, fail = false) =>
    () =>
      new Promise<string | undefined>((resolve, reject) => {
        setTimeout(() => {
          if (fail) reject(new Error("rede"));
          else resolve(value);
        }, ms);
      });

  it.each<[string, () => Promise<string | undefined>, string]>([
    ["a reply within the wait", later(2_499, fresh), fresh],
    ["a reply after the wait", later(2_501, fresh), known],
    ["a reply without address", later(10, undefined), known],
    ["a failed request", later(10, undefined, true), known],
  ])("%s", async (_case, fetchAddress, expected) => {
    vi.useFakeTimers();
    try {
      const result = freshWebAddress(fetchAddress, known);
      await vi.advanceTimersByTimeAsync(2_600);
      await expect(result).resolves.toBe(expected);
    } finally {
      vi.useRealTimers();
    }
  });
});
