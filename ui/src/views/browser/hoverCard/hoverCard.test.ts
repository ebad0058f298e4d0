import { describe, expect, it } from "vitest";
import { cardPosition, thumbnailOf } from "./hoverCard";

describe("cardPosition", () => {
  const screen = { width: 1280, height: 800 };
  it.each<[{ x: number; y: number }, { left: number; top: number }]>([
    [
      { x: 100, y: 200 },
      { left: 114, top: 214 },
    ],
    [
      { x: -20, y: -30 },
      { left: 12, top: 12 },
    ],
    [
      { x: 1270, y: 790 },
      { left: 928, top: 548 },
    ],
  ])("pointer %j → %j", (pointer, position) => {
    expect(cardPosition(pointer, screen)).toEqual(position);
  });
});

describe("thumbnailOf", () => {
  it.each<[unknown, string | undefined]>([
    [[{ medium: { url: "https://t/m" }, large: { url: "https://t/l" } }], "https://t/m"],
    [[{ large: { url: "https://t/l" }, small: { url: "https://t/s" } }], "https://t/l"],
    [[{ small: { url: "https://t/s" } }], "https://t/s"],
    [[{ medium: { url: "javascript:alert(1)" } }], undefined],
    [[], undefined],
    [undefined, undefined],
  ])("%j → %s", (thumbnails, url) => {
    expect(thumbnailOf(thumbnails)).toBe(url);
  });
});
