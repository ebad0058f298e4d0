import { render } from "@testing-library/react";
import { useRef } from "react";
import { describe, expect, it } from "vitest";
import { useRowFocus, type RowFocus } from "./rowFocus";

/** A list of rows a and b, each with a checkbox and a name button; `shown` says which are drawn. */
function List({ shown, onFocus }: { shown: string[]; onFocus: (focus: RowFocus) => void }) {
  const list = useRef<HTMLUListElement>(null);
  const focus = useRowFocus(list);
  onFocus(focus);
  return (
    <>
      <button type="button">outside</button>
      <ul aria-label="Itens" ref={list} tabIndex={-1}>
        {shown.map((id) => (
          <li key={id} data-entry-id={id}>
            <input type="checkbox" aria-label={`check ${id}`} />
            <button type="button">{`name ${id}`}</button>
          </li>
        ))}
      </ul>
    </>
  );
}

function setUp() {
  let focus: RowFocus | undefined;
  const view = render(
    <List
      shown={["a", "b"]}
      onFocus={(f) => {
        focus = f;
      }}
    />,
  );
  const keeper = () => {
    if (focus === undefined) throw new Error("not drawn");
    return focus;
  };
  // Each drawing is committed at once (render's rerender acts itself), as the window's are.
  /** Row `id` leaves the document, as the window drops it. */
  const away = (id: string, shown: string[]) => {
    keeper().leaving(id);
    view.rerender(<List shown={shown} onFocus={() => undefined} />);
  };
  const back = (id: string) => {
    view.rerender(<List shown={["a", "b"]} onFocus={() => undefined} />);
    keeper().drawn(id);
  };
  return { view, away, back };
}

const focusedName = () =>
  document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent;

describe("useRowFocus", () => {
  it.each([
    ["the name button", "name a"],
    ["the checkbox", "check a"],
  ])(
    "gives the focus on %s of a row that went away back to it when it is drawn again",
    (_, label) => {
      const { view, away, back } = setUp();
      const target = label === "name a" ? view.getByText(label) : view.getByLabelText(label);
      target.focus();
      away("a", ["b"]);
      expect(focusedName()).toBe("Itens");
      back("a");
      expect(focusedName()).toBe(label);
    },
  );

  it("leaves the focus where it went meanwhile, and takes none from a row that had none", () => {
    const { view, away, back } = setUp();
    view.getByText("name a").focus();
    away("a", ["b"]);
    view.getByText("outside").focus();
    back("a");
    expect(focusedName()).toBe("outside");

    away("b", ["a"]);
    expect(focusedName()).toBe("outside");
  });
});
