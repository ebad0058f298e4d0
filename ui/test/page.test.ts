// Builds the page into a scratch folder and checks what the host embeds and
// serves: the shape of index.html, and that it loads nothing inline and
// nothing from outside the program's own assets.
import { JSDOM } from "jsdom";
import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const root = path.resolve(import.meta.dirname, "..");
let outDir = "";
let files: string[] = [];
let page: Document;

beforeAll(async () => {
  outDir = await mkdtemp(path.join(tmpdir(), "brivanta-ui-"));
  await build({
    root,
    configFile: path.join(root, "vite.config.ts"),
    logLevel: "silent",
    build: { outDir, emptyOutDir: true },
  });
  files = (await readdir(outDir, { recursive: true, withFileTypes: true }))
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(outDir, path.join(entry.parentPath, entry.name)))
    .sort();
  page = new JSDOM(await readFile(path.join(outDir, "index.html"), "utf8")).window.document;
}, 60_000);

afterAll(async () => {
  if (outDir !== "") await rm(outDir, { recursive: true, force: true });
});

describe("the built page", () => {
  it("is the pt-BR page titled Brivanta Desktop with one empty #root", () => {
    expect(page.documentElement.lang).toBe("pt-BR");
    expect(page.title).toBe("Brivanta Desktop");
    const roots = page.querySelectorAll("#root");
    expect(roots).toHaveLength(1);
    expect(roots[0]?.childNodes).toHaveLength(0);
  });

  it("loads one module script and one stylesheet from /assets/, and nothing inline", () => {
    const scripts = [...page.querySelectorAll("script")];
    expect(scripts).toHaveLength(1);
    expect(scripts[0]?.type).toBe("module");
    expect(scripts[0]?.getAttribute("src")).toMatch(/^\/assets\/[\w.-]+\.js$/);
    expect(scripts[0]?.textContent).toBe("");

    const sheets = [...page.querySelectorAll('link[rel="stylesheet"]')];
    expect(sheets).toHaveLength(1);
    expect(sheets[0]?.getAttribute("href")).toMatch(/^\/assets\/[\w.-]+\.css$/);
    expect(page.querySelectorAll("style")).toHaveLength(0);

    const handlers = [...page.querySelectorAll("*")].flatMap((element) =>
      element.getAttributeNames().filter((name) => name.startsWith("on")),
    );
    expect(handlers).toEqual([]);
  });

  it("references only files of its own build", () => {
    const references = [...page.querySelectorAll("[src], [href]")].map(
      (element) => element.getAttribute("src") ?? element.getAttribute("href") ?? "",
    );
    for (const reference of references) {
      expect(reference).toMatch(/^\/[^/]/);
      expect(files).toContain(reference.slice(1));
    }
  });

  it("compiles in the release endpoints and nothing of the fake services", async () => {
    const scripts = await Promise.all(
      files
        .filter((file) => file.endsWith(".js"))
        .map((file) => readFile(path.join(outDir, file), "utf8")),
    );
    const bundle = scripts.join("\n");
    expect(bundle).toContain("https://graph.microsoft.com/v1.0");
    expect(bundle).toContain("https://api.brivanta.com.br");
    expect(bundle).not.toContain("localhost:17801");
  });

  it("puts everything but index.html under assets/", () => {
    expect(files).toContain("index.html");
    expect(files.filter((file) => file !== "index.html" && !file.startsWith("assets/"))).toEqual(
      [],
    );
  });
});
