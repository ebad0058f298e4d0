import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { useWindowEvent } from "./useWindowEvent";

function Counter({ capture }: { capture?: boolean }) {
  const [count, setCount] = useState(0);
  useWindowEvent(
    "keydown",
    (event) => {
      if (event.key !== "+") return;
      setCount(count + 1);
      if (capture === true) event.stopPropagation();
    },
    { capture },
  );
  return (
    <p>
      <input
        aria-label="campo"
        onKeyDown={() => {
          setCount(-100);
        }}
      />
      {count}
    </p>
  );
}

describe("useWindowEvent", () => {
  it("hears the window with the handler of the last drawing", () => {
    render(<Counter />);
    fireEvent.keyDown(window, { key: "+" });
    fireEvent.keyDown(window, { key: "+" });
    expect(screen.getByText("2")).toBeInTheDocument();
  });

  it("in the capture phase hears a key first and can keep it from the page", () => {
    render(<Counter capture />);
    fireEvent.keyDown(screen.getByRole("textbox", { name: "campo" }), { key: "+" });
    expect(screen.getByText("1")).toBeInTheDocument();
  });
});
