import { describe, expect, it } from "vitest";
import { parseReleaseNotes } from "./releaseNotes";

describe("parseReleaseNotes", () => {
  it.each([
    [
      "Novidades:\n- Busca mais rápida\n- Menos erros",
      null,
      "Novidades",
      ["Busca mais rápida", "Menos erros"],
    ],
    ["  Só uma linha  ", null, "Só uma linha", []],
    ["• um\r\n* dois\n\n  -três", null, null, ["um", "dois", "três"]],
    ["", null, null, []],
    [undefined, null, null, []],
    [
      "IMG: https://cdn.example/a.png\nimg:https://cdn.example/b.png\nNotas",
      "https://cdn.example/a.png",
      null,
      ["img:https://cdn.example/b.png", "Notas"],
    ],
    ["img: http://cdn.example/a.png", null, "img: http://cdn.example/a.png", []],
    ["img: https://cdn.example/a b.png\nx", null, null, ["img: https://cdn.example/a b.png", "x"]],
    ["  img: https://cdn.example/a.png  ", "https://cdn.example/a.png", null, []],
  ])("%j", (body, image, intro, items) => {
    expect(parseReleaseNotes(body)).toEqual({ image, intro, items });
  });
});
