import { describe, expect, it, vi } from "vitest";
import { GraphApiError } from "../../../lib/graph";
import { resolveTrail, trailOfPath, type TrailGraph } from "./trail";

const folders: Record<string, string> = {
  "/Projetos": "p1",
  "/Projetos/2024": "p2",
  "/Projetos/2024/Relatórios": "p3",
};

function graph(item: unknown, missing: string[] = []) {
  const fake = {
    getItem: vi.fn(() => (item instanceof Error ? Promise.reject(item) : Promise.resolve(item))),
    getFolderByPath: vi.fn((_drive: string, path: string) => {
      const id = folders[path];
      if (id === undefined || missing.includes(path)) {
        return Promise.reject(new GraphApiError("not found", 404, "itemNotFound", {}));
      }
      return Promise.resolve({ id, name: path.split("/").at(-1) ?? "" });
    }),
  };
  return fake satisfies TrailGraph;
}

describe("resolveTrail", () => {
  it("walks the parent path, marking segments it cannot find", async () => {
    const g = graph(
      {
        id: "f9",
        name: "Q1",
        parentReference: { path: "/drives/d1/root:/Projetos/2024/Relat%C3%B3rios" },
      },
      ["/Projetos/2024"],
    );
    expect(await resolveTrail(g, "d1", { id: "f9" }, "Docs")).toEqual([
      { id: "root", name: "Docs" },
      { id: "p1", name: "Projetos" },
      { id: "unknown", name: "2024" },
      { id: "p3", name: "Relatórios" },
      { id: "f9", name: "Q1" },
    ]);
  });

  it.each([
    ["the given name", "Relatórios", "Relatórios"],
    ["Pasta Atual without one", undefined, "Pasta Atual"],
  ])(
    "falls back to the folder under %s when its item cannot be read",
    async (_case, name, shown) => {
      const g = graph(new Error("offline"));
      expect(await resolveTrail(g, "d1", { id: "f9", name }, "Docs")).toEqual([
        { id: "root", name: "Docs" },
        { id: "f9", name: shown },
      ]);
    },
  );

  it("gives the root alone for the root without asking Graph", async () => {
    const g = graph({});
    expect(await resolveTrail(g, "d1", { id: "root" }, "Docs")).toEqual([
      { id: "root", name: "Docs" },
    ]);
    expect(g.getItem).not.toHaveBeenCalled();
  });
});

describe("trailOfPath", () => {
  it("resolves every segment but the last, which takes the given id", async () => {
    const g = graph({});
    expect(await trailOfPath(g, "d1", "f9", "Projetos/2024/Q1", "Docs")).toEqual([
      { id: "root", name: "Docs" },
      { id: "p1", name: "Projetos" },
      { id: "p2", name: "2024" },
      { id: "f9", name: "Q1" },
    ]);
    expect(g.getFolderByPath).toHaveBeenCalledTimes(2);
  });

  it("fails as a whole when one segment cannot be found", async () => {
    expect(
      await trailOfPath(graph({}, ["/Projetos"]), "d1", "f9", "Projetos/2024/Q1", "Docs"),
    ).toBeNull();
  });
});
