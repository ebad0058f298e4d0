import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { fileIcon } from "./fileIcon";

/** What one icon element shows: a picture address, or a symbol and its colour. */
function shown(name: string | undefined, kind?: string) {
  const { container } = render(fileIcon(name, kind));
  const element = container.firstElementChild;
  if (element instanceof HTMLImageElement) {
    return { picture: element.getAttribute("src"), alt: element.alt };
  }
  return {
    symbol: element?.getAttribute("data-icon"),
    colour: element?.getAttribute("data-colour") ?? undefined,
  };
}

describe("fileIcon", () => {
  it.each([
    [
      "a folder with a file's name",
      "relatorio.pdf",
      "folder",
      { symbol: "folder", colour: "yellow" },
    ],
    ["no name", undefined, "document", { symbol: "file", colour: "grey" }],
    ["no dot, kind document", "README", "document", { symbol: "text-document" }],
    ["no dot, kind file", "README", "file", { symbol: "file" }],
    ["upper-case txt", "Nota.TXT", "document", { symbol: "text-document", colour: "grey" }],
    ["md", "leia.md", "document", { symbol: "text-document", colour: "blue" }],
    ["upper-case jpg", "Foto.JPG", "image", { symbol: "picture", colour: "purple" }],
    ["jpg whatever the kind", "Foto.jpg", "file", { symbol: "picture", colour: "purple" }],
    ["msi", "setup.msi", "document", { symbol: "package", colour: "amber" }],
    [
      "unknown extension, kind image",
      "IMG_1.heic",
      "image",
      { symbol: "picture", colour: "purple" },
    ],
    ["unknown extension, kind video", "clip.mp4", "video", { symbol: "video" }],
    ["unknown extension, other kind", "data.bin", "file", { symbol: "file" }],
    [
      "last dot decides",
      "backup.docx.zip",
      "document",
      { picture: "/assets/icone_zip.png", alt: "zip" },
    ],
    [
      "upper-case docx",
      "Plano.DOCX",
      "document",
      { picture: "/assets/icone_word.png", alt: "docx" },
    ],
    ["csv", "contas.csv", "document", { picture: "/assets/icone_excel.png", alt: "csv" }],
    ["ppsm", "show.ppsm", "document", { picture: "/assets/icone_powerpoint.png", alt: "ppsm" }],
    ["pdf", "contrato.pdf", "document", { picture: "/assets/icone_pdf.png", alt: "pdf" }],
    ["7z", "pacote.7z", "file", { picture: "/assets/icone_zip.png", alt: "7z" }],
  ])("%s", (_case, name, kind, expected) => {
    expect(shown(name, kind)).toEqual(expected);
  });

  it.each([
    ["constructor", "document", { symbol: "text-document" }],
    ["Constructor", "file", { symbol: "file" }],
    ["x.constructor", "image", { symbol: "picture", colour: "purple" }],
    ["toString", "document", { symbol: "text-document" }],
    ["x.__proto__", "file", { symbol: "file" }],
    ["__proto__", "video", { symbol: "video" }],
    ["notas.hasOwnProperty", "document", { symbol: "text-document" }],
  ])("the name %s, a word every object inherits, goes by its kind", (name, kind, expected) => {
    expect(shown(name, kind)).toEqual(expected);
  });

  it("takes the kind document when none is given and draws at the size asked", () => {
    expect(shown("README")).toEqual({ symbol: "text-document" });
    const { container } = render(fileIcon("a.pdf", "document", 48));
    expect(container.querySelector("img")).toHaveAttribute("width", "48");
  });
});
