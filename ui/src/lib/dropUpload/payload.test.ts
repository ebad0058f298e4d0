import { describe, expect, it } from "vitest";
import { readDropPayload } from "./payload";

describe("what a drop brings", () => {
  it("reads the payload's paths and position in each of its forms", () => {
    expect(readDropPayload({ paths: ["/a"], position: { x: 1, y: 2 } })).toEqual({
      paths: ["/a"],
      position: { x: 1, y: 2 },
      refused: [],
    });
    expect(readDropPayload(["/a", 3, "/b"])).toEqual({
      paths: ["/a", "/b"],
      position: null,
      refused: [],
    });
    expect(readDropPayload({ paths: ["/a"], x: 5, y: 6 })).toEqual({
      paths: ["/a"],
      position: { x: 5, y: 6 },
      refused: [],
    });
    expect(readDropPayload({ paths: ["/a"], position: null })).toEqual({
      paths: ["/a"],
      position: null,
      refused: [],
    });
  });

  it("reads what the host refused to grant, each with its reason", () => {
    expect(
      readDropPayload({
        paths: [],
        position: null,
        refused: [
          { path: "/home/ana/.ssh", reason: "Ocultos." },
          { path: 3, reason: "x" },
          "solto",
          { path: "/", reason: "Raiz." },
        ],
      }).refused,
    ).toEqual([
      { path: "/home/ana/.ssh", reason: "Ocultos." },
      { path: "/", reason: "Raiz." },
    ]);
    expect(readDropPayload({ paths: [], refused: "no" }).refused).toEqual([]);
  });
});
