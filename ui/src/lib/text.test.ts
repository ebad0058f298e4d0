import { describe, expect, it } from "vitest";
import { errorText } from "./text";

describe("errorText", () => {
  it.each<[unknown, string]>([
    [new Error("boom"), "boom"],
    ["plain text", "plain text"],
    [42, "42"],
    [null, "null"],
  ])("%o → %s", (error, text) => {
    expect(errorText(error)).toBe(text);
  });
});
