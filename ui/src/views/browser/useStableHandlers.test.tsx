import { fireEvent, render, renderHook, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { useStableHandlers } from "./useStableHandlers";
import { useWindowEvent } from "./useWindowEvent";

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

function Counter() {
  const [count, setCount] = useState(0);
  useWindowEvent("keydown", (event) => {
    if (event.key === "+") setCount(count + 1);
  });
  return <p>{count}</p>;
}

describe("useWindowEvent", () => {
  it("hears the window with the handler of the last drawing", () => {
    render(<Counter />);
    fireEvent.keyDown(window, { key: "+" });
    fireEvent.keyDown(window, { key: "+" });
    expect(screen.getByText("2")).toBeInTheDocument();
  });
});
