import { describe, expect, it } from "vitest";
import type { RecycleBinEntry } from "../../lib/graph";
import { entryType } from "./recycleBin";

function entry(name: string, isFolder = false): RecycleBinEntry {
  return { id: name, name, size: "—", deleted: "—", ...(isFolder ? { isFolder: true } : {}) };
}

describe("entryType", () => {
  it.each([
    [entry("Plano.docx"), "DOCX"],
    [entry("archive.tar.gz"), "GZ"],
    [entry(".gitignore"), "Arquivo"],
    [entry("rascunho."), "Arquivo"],
    [entry("README"), "Arquivo"],
    [entry("Relatórios.2024", true), "Pasta"],
  ])("%o is %j", (value, type) => {
    expect(entryType(value)).toBe(type);
  });
});
