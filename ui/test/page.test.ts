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

/** Vite's record of the build's chunks: each one's file and the chunks it imports. */
interface ManifestChunk {
  file: string;
  imports?: string[];
  dynamicImports?: string[];
}
let manifest: Record<string, ManifestChunk> = {};
const MANIFEST = ".vite/manifest.json";

beforeAll(async () => {
  outDir = await mkdtemp(path.join(tmpdir(), "brivanta-ui-"));
  await build({
    root,
    configFile: path.join(root, "vite.config.ts"),
    logLevel: "silent",
    // The manifest is this test's only addition to the page's own build; it is not one of its files.
    build: { outDir, emptyOutDir: true, manifest: true },
  });
  manifest = JSON.parse(await readFile(path.join(outDir, MANIFEST), "utf8")) as typeof manifest;
  files = (await readdir(outDir, { recursive: true, withFileTypes: true }))
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(outDir, path.join(entry.parentPath, entry.name)))
    .filter((file) => file !== MANIFEST)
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

  it("starts without the browser mode's sign-in library and without the signed-in views", async () => {
    // What every window loads at start: the page's script, React's renderer and the page's root,
    // with all they import.
    const start = new Set<string>();
    const visit = (key: string) => {
      if (start.has(key)) return;
      start.add(key);
      for (const imported of manifest[key]?.imports ?? []) visit(imported);
    };
    for (const key of ["index.html", "node_modules/react-dom/client.js", "src/Providers.tsx"]) {
      expect(manifest[key]).toBeDefined();
      visit(key);
    }
    expect(start).not.toContain("src/signedInViews.ts");
    expect(manifest["src/Providers.tsx"]?.dynamicImports).toContain("src/signedInViews.ts");

    // The library names itself in its requests; no file loaded at start has that name.
    const sku = "msal.js.browser";
    const read = (file: string) => readFile(path.join(outDir, file), "utf8");
    const scripts = files.filter((file) => file.endsWith(".js"));
    expect((await Promise.all(scripts.map(read))).some((text) => text.includes(sku))).toBe(true);
    for (const key of start) {
      const file = manifest[key]?.file ?? "";
      expect(file.endsWith(".js") && (await read(file)).includes(sku), file).toBe(false);
    }
  });

  it("puts everything but index.html under assets/", () => {
    expect(files).toContain("index.html");
    expect(files.filter((file) => file !== "index.html" && !file.startsWith("assets/"))).toEqual(
      [],
    );
  });
});
