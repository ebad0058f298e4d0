import { renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useStableHandlers } from "./useStableHandlers";

describe("useStableHandlers", () => {
  it("gives the same object at every drawing, calling the last drawing's handlers", () => {
    const calls: string[] = [];
    const { result, rerender } = renderHook(
      ({ tag }: { tag: string }) =>
        useStableHandlers({
          onPick: (name: string) => {
            calls.push(`${tag}:${name}`);
          },
        }),
      { initialProps: { tag: "first" } },
    );
    const first = result.current;
    rerender({ tag: "second" });
    expect(result.current).toBe(first);
    first.onPick("a");
    expect(calls).toEqual(["second:a"]);
  });
});
