// The kinds of new document the browser creates, and the blank Office Open XML
// packages behind them: fixed XML parts zipped with deflate at fflate's
// default level. The presentation carries one small theme besides the parts a
// blank deck needs, since presentation programs report a master without a
// theme as damaged.
import { strToU8, zipSync } from "fflate";

export type NewDocumentType = "docx" | "xlsx" | "pptx" | "txt";

export interface NewDocumentKind {
  type: NewDocumentType;
  /** The menu entry and the prompt's label. */
  label: string;
  defaultName: string;
  extension: string;
  mimeType: string;
}

/** In the order of the "Novo" menu. */
export const NEW_DOCUMENT_KINDS: readonly NewDocumentKind[] = [
  {
    type: "docx",
    label: "Documento Word",
    defaultName: "Novo Documento",
    extension: ".docx",
    mimeType: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  },
  {
    type: "pptx",
    label: "Apresentação PowerPoint",
    defaultName: "Nova Apresentação",
    extension: ".pptx",
    mimeType: "application/vnd.openxmlformats-officedocument.presentationml.presentation",
  },
  {
    type: "xlsx",
    label: "Planilha Excel",
    defaultName: "Nova Planilha",
    extension: ".xlsx",
    mimeType: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  },
  {
    type: "txt",
    label: "Arquivo de texto",
    defaultName: "Novo Texto",
    extension: ".txt",
    mimeType: "text/plain",
  },
];

/** The name itself when it already ends with the extension (letter case included), else name + extension. */
export function newDocumentFileName(name: string, kind: NewDocumentKind): string {
  return name.endsWith(kind.extension) ? name : `${name}${kind.extension}`;
}

const XML_DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const CONTENT_TYPES_NS = "http://schemas.openxmlformats.org/package/2006/content-types";
const RELATIONSHIPS_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
const REL_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const A_NS = "http://schemas.openxmlformats.org/drawingml/2006/main";
const P_NS = "http://schemas.openxmlformats.org/presentationml/2006/main";
const PML = "application/vnd.openxmlformats-officedocument.presentationml.";

function contentTypes(overrides: readonly (readonly [part: string, type: string])[]): string {
  const defaults =
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>';
  const listed = overrides
    .map(([part, type]) => `<Override PartName="${part}" ContentType="${type}"/>`)
    .join("");
  return `<Types xmlns="${CONTENT_TYPES_NS}">${defaults}${listed}</Types>`;
}

function relationships(list: readonly (readonly [id: string, type: string, target: string])[]) {
  const listed = list
    .map(
      ([id, type, target]) =>
        `<Relationship Id="${id}" Type="${REL_TYPE}${type}" Target="${target}"/>`,
    )
    .join("");
  return listed === ""
    ? `<Relationships xmlns="${RELATIONSHIPS_NS}"/>`
    : `<Relationships xmlns="${RELATIONSHIPS_NS}">${listed}</Relationships>`;
}

/** The package as a zip: every part with the XML declaration, "[Content_Types].xml" first. */
function zipParts(parts: Record<string, string>): Uint8Array<ArrayBuffer> {
  const files: Record<string, Uint8Array> = {};
  // Copied into this realm's Uint8Array: fflate tells files from folders with instanceof, and a
  // test environment's TextEncoder may answer with another realm's array.
  for (const [path, xml] of Object.entries(parts))
    files[path] = new Uint8Array(strToU8(XML_DECLARATION + xml));
  // A fixed date (the zip format's first, in local time as the format keeps it): the same blank
  // document is the same bytes whenever it is made.
  return new Uint8Array(zipSync(files, { mtime: new Date(1980, 0, 1) }));
}

export function buildBlankDocx(): Uint8Array<ArrayBuffer> {
  const w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  return zipParts({
    "[Content_Types].xml": contentTypes([
      [
        "/word/document.xml",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
      ],
    ]),
    "_rels/.rels": relationships([["rId1", "officeDocument", "word/document.xml"]]),
    "word/document.xml": `<w:document xmlns:w="${w}"><w:body><w:p/><w:sectPr/></w:body></w:document>`,
    "word/_rels/document.xml.rels": relationships([]),
  });
}

export function buildBlankXlsx(): Uint8Array<ArrayBuffer> {
  const s = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const sml = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  return zipParts({
    "[Content_Types].xml": contentTypes([
      ["/xl/workbook.xml", `${sml}sheet.main+xml`],
      ["/xl/worksheets/sheet1.xml", `${sml}worksheet+xml`],
    ]),
    "_rels/.rels": relationships([["rId1", "officeDocument", "xl/workbook.xml"]]),
    "xl/workbook.xml":
      `<workbook xmlns="${s}" xmlns:r="${R_NS}">` +
      '<sheets><sheet name="Planilha1" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels": relationships([["rId1", "worksheet", "worksheets/sheet1.xml"]]),
    "xl/worksheets/sheet1.xml": `<worksheet xmlns="${s}"><sheetData/></worksheet>`,
  });
}

const PML_NAMESPACES = `xmlns:a="${A_NS}" xmlns:r="${R_NS}" xmlns:p="${P_NS}"`;
const EMPTY_SHAPE_TREE =
  '<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>' +
  '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/>' +
  '<a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr></p:spTree>';
const FOLLOW_MASTER_COLOURS = "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>";

/** The smallest complete theme: colours, fonts and the three-entry format lists a master needs. */
function blankTheme(): string {
  const colour = (name: string, rgb: string) => `<a:${name}><a:srgbClr val="${rgb}"/></a:${name}>`;
  const colours =
    colour("dk1", "000000") +
    colour("lt1", "FFFFFF") +
    colour("dk2", "44546A") +
    colour("lt2", "E7E6E6") +
    colour("accent1", "4472C4") +
    colour("accent2", "ED7D31") +
    colour("accent3", "A5A5A5") +
    colour("accent4", "FFC000") +
    colour("accent5", "5B9BD5") +
    colour("accent6", "70AD47") +
    colour("hlink", "0563C1") +
    colour("folHlink", "954F72");
  const font = (tag: string, face: string) =>
    `<a:${tag}><a:latin typeface="${face}"/><a:ea typeface=""/><a:cs typeface=""/></a:${tag}>`;
  const fill = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>';
  const line = (width: number) => `<a:ln w="${String(width)}">${fill}</a:ln>`;
  const effect = "<a:effectStyle><a:effectLst/></a:effectStyle>";
  return (
    `<a:theme xmlns:a="${A_NS}" name="Brivanta"><a:themeElements>` +
    `<a:clrScheme name="Brivanta">${colours}</a:clrScheme>` +
    `<a:fontScheme name="Brivanta">${font("majorFont", "Calibri Light")}${font("minorFont", "Calibri")}</a:fontScheme>` +
    `<a:fmtScheme name="Brivanta"><a:fillStyleLst>${fill.repeat(3)}</a:fillStyleLst>` +
    `<a:lnStyleLst>${line(6350)}${line(12700)}${line(19050)}</a:lnStyleLst>` +
    `<a:effectStyleLst>${effect.repeat(3)}</a:effectStyleLst>` +
    `<a:bgFillStyleLst>${fill.repeat(3)}</a:bgFillStyleLst></a:fmtScheme>` +
    "</a:themeElements></a:theme>"
  );
}

export function buildBlankPptx(): Uint8Array<ArrayBuffer> {
  const colourMap =
    '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" ' +
    'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>';
  return zipParts({
    "[Content_Types].xml": contentTypes([
      ["/ppt/presentation.xml", `${PML}presentation.main+xml`],
      ["/ppt/slides/slide1.xml", `${PML}slide+xml`],
      ["/ppt/slideLayouts/slideLayout1.xml", `${PML}slideLayout+xml`],
      ["/ppt/slideMasters/slideMaster1.xml", `${PML}slideMaster+xml`],
      ["/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"],
    ]),
    "_rels/.rels": relationships([["rId1", "officeDocument", "ppt/presentation.xml"]]),
    "ppt/presentation.xml":
      `<p:presentation ${PML_NAMESPACES}>` +
      '<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>' +
      '<p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst>' +
      '<p:sldSz cx="9144000" cy="6858000" type="screen4x3"/><p:notesSz cx="6858000" cy="9144000"/>' +
      "</p:presentation>",
    "ppt/_rels/presentation.xml.rels": relationships([
      ["rId1", "slideMaster", "slideMasters/slideMaster1.xml"],
      ["rId2", "slide", "slides/slide1.xml"],
      ["rId3", "theme", "theme/theme1.xml"],
    ]),
    "ppt/slides/slide1.xml": `<p:sld ${PML_NAMESPACES}><p:cSld>${EMPTY_SHAPE_TREE}</p:cSld>${FOLLOW_MASTER_COLOURS}</p:sld>`,
    "ppt/slides/_rels/slide1.xml.rels": relationships([
      ["rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"],
    ]),
    "ppt/slideLayouts/slideLayout1.xml":
      `<p:sldLayout ${PML_NAMESPACES} type="blank" preserve="1">` +
      `<p:cSld name="Blank">${EMPTY_SHAPE_TREE}</p:cSld>${FOLLOW_MASTER_COLOURS}</p:sldLayout>`,
    "ppt/slideLayouts/_rels/slideLayout1.xml.rels": relationships([
      ["rId1", "slideMaster", "../slideMasters/slideMaster1.xml"],
    ]),
    "ppt/slideMasters/slideMaster1.xml":
      `<p:sldMaster ${PML_NAMESPACES}><p:cSld>` +
      '<p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg>' +
      `${EMPTY_SHAPE_TREE}</p:cSld>${colourMap}` +
      '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst>' +
      "<p:txStyles><p:titleStyle/><p:bodyStyle/><p:otherStyle/></p:txStyles></p:sldMaster>",
    "ppt/slideMasters/_rels/slideMaster1.xml.rels": relationships([
      ["rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"],
      ["rId2", "theme", "../theme/theme1.xml"],
    ]),
    "ppt/theme/theme1.xml": blankTheme(),
  });
}

/** The new file's content: the blank package of the kind, or nothing for a text file. */
export function blankContent(type: NewDocumentType): Uint8Array<ArrayBuffer> {
  switch (type) {
    case "docx":
      return buildBlankDocx();
    case "xlsx":
      return buildBlankXlsx();
    case "pptx":
      return buildBlankPptx();
    case "txt":
      return new Uint8Array(0);
  }
}
