import { strFromU8, unzipSync } from "fflate";
import { describe, expect, it, vi } from "vitest";
import {
  blankContent,
  NEW_DOCUMENT_KINDS,
  newDocumentFileName,
  type NewDocumentKind,
  type NewDocumentType,
} from "./newDocuments";

function kind(type: NewDocumentType): NewDocumentKind {
  const found = NEW_DOCUMENT_KINDS.find((k) => k.type === type);
  if (found === undefined) throw new Error(type);
  return found;
}

function parse(xml: string): Document {
  const doc = new DOMParser().parseFromString(xml, "application/xml");
  expect(doc.getElementsByTagName("parsererror")).toHaveLength(0);
  return doc;
}

/** The package's parts, each checked to be well-formed XML with the declaration the format asks for. */
function partsOf(bytes: Uint8Array): Map<string, Document> {
  const parts = new Map<string, Document>();
  for (const [path, data] of Object.entries(unzipSync(bytes))) {
    const xml = strFromU8(data);
    expect(xml.startsWith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>')).toBe(true);
    parts.set(path, parse(xml));
  }
  return parts;
}

function attrs(doc: Document | undefined, tag: string, name: string): string[] {
  if (doc === undefined) return [];
  return [...doc.getElementsByTagName(tag)].map((e) => e.getAttribute(name) ?? "");
}

/** The part a relationship of `source` points at, resolved like a URI relative to the source. */
function resolve(source: string, target: string): string {
  const base = source.split("/").slice(0, -1);
  for (const segment of target.split("/")) {
    if (segment === "..") base.pop();
    else base.push(segment);
  }
  return base.join("/");
}

function relationshipsPart(part: string): string {
  const segments = part.split("/");
  const file = segments.pop() ?? "";
  return [...segments, "_rels", `${file}.rels`].filter((s) => s !== "").join("/");
}

describe("the new-document table and names", () => {
  it("lists the four kinds in menu order with their names, extensions and types", () => {
    expect(NEW_DOCUMENT_KINDS.map((k) => [k.label, k.defaultName, k.extension])).toEqual([
      ["Documento Word", "Novo Documento", ".docx"],
      ["Apresentação PowerPoint", "Nova Apresentação", ".pptx"],
      ["Planilha Excel", "Nova Planilha", ".xlsx"],
      ["Arquivo de texto", "Novo Texto", ".txt"],
    ]);
    expect(kind("txt").mimeType).toBe("text/plain");
    expect(kind("pptx").mimeType).toBe(
      "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    );
  });

  it.each([
    ["Relatório", "Relatório.docx"],
    ["Relatório.docx", "Relatório.docx"],
    ["Relatório.DOCX", "Relatório.DOCX.docx"],
    ["a.docx.bak", "a.docx.bak.docx"],
  ])("%s becomes %s", (name, file) => {
    expect(newDocumentFileName(name, kind("docx"))).toBe(file);
  });
});

describe("the blank packages", () => {
  it.each(["docx", "xlsx", "pptx"] as const)(
    "%s: every part has a content type, every relationship target exists, the main part is rId1",
    (type) => {
      const parts = partsOf(blankContent(type));
      const types = parts.get("[Content_Types].xml");
      expect(attrs(types, "Default", "Extension").sort()).toEqual(["rels", "xml"]);
      const overrides = new Set(attrs(types, "Override", "PartName"));
      for (const path of parts.keys()) {
        if (path.endsWith(".rels") || path === "[Content_Types].xml") continue;
        expect(overrides.has(`/${path}`), path).toBe(true);
      }
      for (const [path, doc] of parts) {
        if (!path.endsWith(".rels")) continue;
        const source = path.replace(/_rels\/([^/]*)\.rels$/, "$1");
        for (const target of attrs(doc, "Relationship", "Target")) {
          expect(parts.has(resolve(source, target)), `${path} → ${target}`).toBe(true);
        }
      }
      const rels = parts.get("_rels/.rels");
      expect(attrs(rels, "Relationship", "Id")).toEqual(["rId1"]);
      expect(attrs(rels, "Relationship", "Type")[0]).toMatch(/\/officeDocument$/);
      expect(parts.has("docProps/core.xml")).toBe(false);
    },
  );

  it("is the same bytes whenever it is made", () => {
    vi.useFakeTimers();
    try {
      vi.setSystemTime(new Date("2025-03-01T10:00:00Z"));
      const earlier = blankContent("docx");
      vi.setSystemTime(new Date("2026-07-15T18:30:00Z"));
      expect(blankContent("docx")).toEqual(earlier);
    } finally {
      vi.useRealTimers();
    }
  });

  it("the presentation's master names its theme, typed as a theme, with the lists a theme needs", () => {
    const parts = partsOf(blankContent("pptx"));
    const master = "ppt/slideMasters/slideMaster1.xml";
    const rels = parts.get(relationshipsPart(master));
    const theme = [...(rels?.getElementsByTagName("Relationship") ?? [])].find((r) =>
      (r.getAttribute("Type") ?? "").endsWith("/theme"),
    );
    expect(theme?.getAttribute("Target")).toBe("../theme/theme1.xml");
    const types = parts.get("[Content_Types].xml");
    const override = [...(types?.getElementsByTagName("Override") ?? [])].find(
      (o) => o.getAttribute("PartName") === "/ppt/theme/theme1.xml",
    );
    expect(override?.getAttribute("ContentType")).toBe(
      "application/vnd.openxmlformats-officedocument.theme+xml",
    );
    const themeDoc = parts.get("ppt/theme/theme1.xml");
    for (const list of ["a:fillStyleLst", "a:lnStyleLst", "a:effectStyleLst", "a:bgFillStyleLst"]) {
      expect(themeDoc?.getElementsByTagName(list)[0]?.children.length, list).toBe(3);
    }
  });

  it("a blank deck has one 4:3 slide, a workbook one empty sheet Planilha1, a document one empty paragraph", () => {
    const deck = partsOf(blankContent("pptx")).get("ppt/presentation.xml");
    expect(attrs(deck, "p:sldId", "id")).toEqual(["256"]);
    expect(attrs(deck, "p:sldSz", "cx")).toEqual(["9144000"]);
    expect(attrs(deck, "p:sldSz", "cy")).toEqual(["6858000"]);
    const book = partsOf(blankContent("xlsx"));
    expect(attrs(book.get("xl/workbook.xml"), "sheet", "name")).toEqual(["Planilha1"]);
    expect(
      book.get("xl/worksheets/sheet1.xml")?.getElementsByTagName("sheetData")[0]?.children,
    ).toHaveLength(0);
    const body = partsOf(blankContent("docx")).get("word/document.xml");
    expect(body?.getElementsByTagName("w:p")).toHaveLength(1);
    expect(blankContent("txt")).toHaveLength(0);
  });
});
