import { describe, expect, it } from "vitest";
import type { LibraryEntry } from "../../lib/graph";
import {
  fileNameProblem,
  filledSize,
  folderPathOf,
  freeName,
  hitLocation,
  hitTitle,
  matchesApp,
  nameWithExtension,
  officeAppFormat,
  readOfficeSaveRequest,
  readSearchScope,
  sortHits,
  toSaveTargetHit,
  type SaveTargetHit,
} from "./rules";

describe("the application's format", () => {
  it.each([
    ["Word", ".docx", ["a.doc", "a.DOCX", "a.docm"], ["a.xlsx", "a.pdf", "docx"]],
    ["excel", ".xlsx", ["a.xls", "a.xlsx", "a.XLSM", "a.xlsb"], ["a.docx", "a.csv"]],
    ["POWERPOINT", ".pptx", ["a.ppt", "a.pptx", "a.pptm"], ["a.ppsx", "a.docx"]],
    [undefined, ".docx", ["a.docx"], ["a.xlsx"]],
    ["outlook", ".docx", ["a.docx"], ["a.pptx"]],
  ])("%s saves %s and shows its own documents", (app, extension, shown, hidden) => {
    const format = officeAppFormat(app);
    expect(format.defaultExtension).toBe(extension);
    for (const name of shown) expect(matchesApp(format, name)).toBe(true);
    for (const name of hidden) expect(matchesApp(format, name)).toBe(false);
  });

  it.each([
    ["excel", "Relatorio", "Relatorio.xlsx"],
    ["excel", "Relatorio.v2", "Relatorio.v2"],
    ["excel", "  Plano.xlsx  ", "Plano.xlsx"],
    ["word", "", "Documento.docx"],
    ["word", "Ata.abcdef", "Ata.abcdef.docx"],
    ["word", "Ata.x", "Ata.x.docx"],
    ["word", "Ata.2024", "Ata.2024"],
    ["powerpoint", "Aula.", "Aula..pptx"],
  ])("in %s the typed name %j is saved as %j", (app, typed, saved) => {
    expect(nameWithExtension(typed, officeAppFormat(app))).toBe(saved);
  });
});

describe("names the service refuses", () => {
  it.each([
    'a"b.docx',
    "a*b.docx",
    "a:b.docx",
    "a<b.docx",
    "a>b.docx",
    "a?b.docx",
    "a/b.docx",
    "a\\b.docx",
    "a|b.docx",
    "a\u0001b.docx",
    "a\tb.docx",
  ])("%j names a refused character", (name) => {
    expect(fileNameProblem(name)).toMatch(/não pode conter/);
  });

  it.each(["Ata.docx.", "Ata.docx "])("%j ends in a dot or a space", (name) => {
    expect(fileNameProblem(name)).toBe("O nome não pode terminar com ponto ou espaço.");
  });

  it("takes ordinary names, accents and brackets included", () => {
    expect(fileNameProblem("Relatório (final) #2 – ação.docx")).toBeNull();
  });
});

describe("the free name", () => {
  it("is the name itself when no name equals it ignoring case", () => {
    expect(freeName("Plano.docx", ["Plano (1).docx", "Outro.docx"])).toBe("Plano.docx");
  });

  it("numbers the stem, comparing without case", () => {
    expect(freeName("Plano.docx", ["plano.DOCX"])).toBe("Plano (1).docx");
    expect(freeName("Plano.docx", ["Plano.docx", "PLANO (1).docx", "plano (2).docx"])).toBe(
      "Plano (3).docx",
    );
  });

  it("splits at the last dot unless it is the first character", () => {
    expect(freeName("a.b.docx", ["a.b.docx"])).toBe("a.b (1).docx");
    expect(freeName(".bashrc", [".bashrc"])).toBe(".bashrc (1)");
    expect(freeName("notas.", ["notas."])).toBe("notas (1).");
  });

  it("goes up to (999), then falls back to the time", () => {
    const taken = ["Ata.docx"];
    for (let n = 1; n <= 998; n += 1) taken.push(`Ata (${String(n)}).docx`);
    expect(freeName("Ata.docx", taken, () => 5)).toBe("Ata (999).docx");
    taken.push("Ata (999).docx");
    expect(freeName("Ata.docx", taken, () => 1_700_000_000_123)).toBe("Ata (1700000000123).docx");
  });
});

describe("the folder path sent to the host", () => {
  const lib = { id: "root", name: "Documentos" };
  it.each([
    [[lib], ""],
    [[lib, { id: "a", name: "Docs" }], "Docs"],
    [[lib, { id: "a", name: "Docs" }, { id: "b", name: "Projetos" }], "Docs/Projetos"],
    [[lib, { id: "c", name: "Docs/Projetos/2024" }], "Docs/Projetos/2024"],
  ])("crumbs %j give %j", (crumbs, path) => {
    expect(folderPathOf(crumbs)).toBe(path);
  });

  it.each(["..", ".", "Docs/../Segredos", "Docs//x", "/Docs"])(
    "never holds a segment such as %j",
    (name) => {
      expect(folderPathOf([lib, { id: "x", name }])).toBeNull();
    },
  );
});

function entry(partial: Partial<LibraryEntry> & { id: string; name: string }): LibraryEntry {
  return {
    kind: "document",
    size: "—",
    modified: "—",
    driveId: "d1",
    isFavorite: false,
    ...partial,
  };
}

describe("search hits", () => {
  const library = {
    id: "d1",
    name: "Documentos Compartilhados",
    webUrl: "https://contoso.sharepoint.com/sites/fin/Documentos%20Compartilhados",
  };

  it("give a folder its path with its name, from the parent path or else its decoded address", () => {
    expect(
      toSaveTargetHit(
        library,
        entry({ id: "f", name: "2024", kind: "folder", parentPathRaw: "Docs/Projetos" }),
      ),
    ).toEqual({
      driveId: "d1",
      libName: "Documentos Compartilhados",
      libWebUrl: library.webUrl,
      id: "f",
      name: "2024",
      kind: "folder",
      pathRel: "Docs/Projetos/2024",
    });
    const byAddress = toSaveTargetHit(
      library,
      entry({
        id: "g",
        name: "Ação & Cia",
        kind: "folder",
        webUrl:
          "https://contoso.sharepoint.com/sites/fin/Documentos%20Compartilhados/Clientes%202024/A%C3%A7%C3%A3o%20%26%20Cia",
      }),
    );
    expect(byAddress.pathRel).toBe("Clientes 2024/Ação & Cia");
  });

  it("stand a document for its parent folder, and one in the root for the root", () => {
    const nested = toSaveTargetHit(
      library,
      entry({ id: "doc", name: "Plano.docx", parentId: "p", parentPathRaw: "Docs/Projetos" }),
    );
    expect(nested).toMatchObject({ id: "p", kind: "file", pathRel: "Docs/Projetos" });
    const atRoot = toSaveTargetHit(
      library,
      entry({ id: "doc2", name: "Ata.docx", parentId: "r", parentIsRoot: true }),
    );
    expect(atRoot).toMatchObject({ id: "root", pathRel: "" });
  });

  it("sort folders first, then by path with the locale's order", () => {
    const hit = (kind: "folder" | "file", pathRel: string, name = "x"): SaveTargetHit => ({
      driveId: "d1",
      libName: "L",
      id: pathRel,
      name,
      kind,
      pathRel,
    });
    const sorted = sortHits([
      hit("file", "A"),
      hit("folder", "b/Zeta"),
      hit("folder", "Água"),
      hit("folder", "", "Beta"),
      hit("folder", "b/alfa"),
    ]);
    expect(sorted.map((h) => `${h.kind}:${h.pathRel || h.name}`)).toEqual([
      "folder:Água",
      "folder:b/alfa",
      "folder:b/Zeta",
      "folder:Beta",
      "file:A",
    ]);
  });

  it("say where they lie and what a click does", () => {
    const folder: SaveTargetHit = {
      driveId: "d1",
      libName: "Docs",
      id: "f",
      name: "2024",
      kind: "folder",
      pathRel: "A/B/2024",
    };
    const top: SaveTargetHit = { ...folder, pathRel: "2024" };
    const doc: SaveTargetHit = { ...folder, kind: "file", name: "Ata.docx", pathRel: "A/B" };
    expect(hitLocation(folder, false)).toBe("A / B");
    expect(hitLocation(folder, true)).toBe("Docs / A / B");
    expect(hitLocation(top, false)).toBe("Docs");
    expect(hitLocation(doc, false)).toBe("A / B");
    expect(hitTitle(folder)).toBe("Docs / A/B/2024");
    expect(hitTitle(doc)).toBe("Já existe em Docs / A/B — clique para ir até lá e usar este nome");
    expect(hitTitle({ ...doc, pathRel: "" })).toBe(
      "Já existe em Docs — clique para ir até lá e usar este nome",
    );
  });
});

describe("small readers", () => {
  it("fills a 1,080-pixel monitor at scale 1.5 to 1,008 pixels, never below 240", () => {
    expect(filledSize({ width: 2880, height: 1080, scaleFactor: 1.5 })).toEqual({
      width: 2880,
      height: 1008,
    });
    expect(filledSize({ width: 800, height: 200, scaleFactor: 1 })).toEqual({
      width: 800,
      height: 240,
    });
  });

  it("reads the search scope, defaulting to the library", () => {
    expect(readSearchScope("allLibraries")).toBe("allLibraries");
    expect(readSearchScope(null)).toBe("library");
    expect(readSearchScope("everything")).toBe("library");
  });

  it("reads a request only with a numeric id", () => {
    expect(readOfficeSaveRequest({ id: 3, app: "excel", fileName: "A.xlsx", fullName: 4 })).toEqual(
      { id: 3, app: "excel", fileName: "A.xlsx" },
    );
    expect(readOfficeSaveRequest({ id: "3" })).toBeNull();
    expect(readOfficeSaveRequest(null)).toBeNull();
  });
});
