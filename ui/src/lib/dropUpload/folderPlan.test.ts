import { describe, expect, it, vi } from "vitest";
import { largeFolderQuestion, planTree } from "./folderPlan";
import { tree } from "./testSupport";

describe("a dropped folder", () => {
  it("asks before more than 500 files", () => {
    expect(largeFolderQuestion(tree({ totalFiles: 500 }))).toBeNull();
    expect(
      largeFolderQuestion(tree({ totalFiles: 501, totalBytes: 3 * 1_048_576 + 600_000 })),
    ).toBe('A pasta "Projeto" tem 501 arquivos (4 MB).\n\nO envio pode demorar. Deseja continuar?');
  });

  it("makes its folders parents first, with names the service takes, and queues the files of made folders", async () => {
    let next = 0;
    const made: string[] = [];
    const ensure = vi.fn((parentId: string, name: string) => {
      made.push(`${parentId}/${name}`);
      next += 1;
      // "b:c" cannot be made: its child and its file are skipped.
      return name === "b_c"
        ? Promise.resolve({ id: "" })
        : Promise.resolve({ id: `id${String(next)}` });
    });
    const planned = await planTree(
      tree({
        rootName: "Projeto.",
        dirs: ["a", "a/vazia", "b:c", "b:c/d"],
        files: [
          { relativePath: "x?.txt", absolutePath: "/p/Projeto./x?.txt" },
          { relativePath: "a/y.txt", absolutePath: "/p/Projeto./a/y.txt" },
          { relativePath: "b:c/z.txt", absolutePath: "/p/Projeto./b:c/z.txt" },
        ],
      }),
      "dest",
      ensure,
    );
    expect(made).toEqual(["dest/Projeto", "id1/a", "id2/vazia", "id1/b_c"]);
    expect(planned.items).toEqual([
      { filePath: "/p/Projeto./x?.txt", parentId: "id1", targetName: "x_.txt" },
      { filePath: "/p/Projeto./a/y.txt", parentId: "id2" },
    ]);
    expect(planned.renamed).toBe(2);
  });
});
