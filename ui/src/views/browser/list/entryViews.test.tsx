import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { LibraryEntry } from "../../../lib/graph";
import { NO_DROP_MARKS } from "../drops/dropTargets";
import { DEFAULT_SORT } from "../folderView/entries";
import { EntryGrid } from "./EntryGrid";
import { EntryList } from "./EntryList";
import type { EntryHandlers, ViewProps } from "./entryProps";

function file(id: string, name: string): LibraryEntry {
  return { id, name, kind: "file", size: "1 KB", modified: "—", driveId: "d", isFavorite: false };
}

function handlers(): EntryHandlers {
  return {
    onEntryClick: vi.fn(),
    onCheckbox: vi.fn(),
    onOpen: vi.fn(),
    onMenu: vi.fn(),
    onOpenInApp: vi.fn(),
    onOpenInWeb: vi.fn(),
    onUploadInto: vi.fn(),
    onPointerOver: vi.fn(),
    onPointerLeave: vi.fn(),
    onGoToFolder: vi.fn(),
    onEntryPointerDown: vi.fn(),
    onDragHandle: vi.fn(),
  };
}

function view(entries: LibraryEntry[], on: EntryHandlers): ViewProps {
  return {
    entries,
    sort: DEFAULT_SORT,
    onSort: vi.fn(),
    handlers: on,
    selectedIds: new Set(),
    menuOpenId: null,
    drop: NO_DROP_MARKS,
    resultPath: null,
    dragOut: { preparingIds: new Set(), preparedIds: new Set(), coachActive: false },
  };
}

const VIEWS = [
  [
    "list",
    (props: ViewProps) => (
      <EntryList {...props} dimmed={false} allSelected={false} onToggleAll={vi.fn()} />
    ),
  ],
  ["grid", (props: ViewProps) => <EntryGrid {...props} />],
] as const;

describe.each(VIEWS)("the %s's entries", (_, View) => {
  const a = file("a", "a.txt");
  const b = file("b", "b.txt");

  it("tell screen readers their place in the whole folder", () => {
    const on = handlers();
    render(View(view([a, b], on)));
    const items = screen.getAllByRole("listitem");
    expect(
      items.map((li) => [li.getAttribute("aria-posinset"), li.getAttribute("aria-setsize")]),
    ).toEqual([
      ["1", "2"],
      ["2", "2"],
    ]);
  });

  it("end the hover of an entry no longer drawn, as a pointer-leave would, and only its own", () => {
    const on = handlers();
    const { rerender } = render(View(view([a, b], on)));
    fireEvent.pointerEnter(screen.getByText("b.txt"));
    expect(on.onPointerOver).toHaveBeenCalledWith(b, expect.any(Number), expect.any(Number));
    rerender(View(view([{ ...a }, b], on)));
    expect(on.onPointerLeave).not.toHaveBeenCalled();
    rerender(View(view([a], on)));
    expect(on.onPointerLeave).toHaveBeenCalledTimes(1);
    expect(on.onPointerLeave).toHaveBeenCalledWith(b);
  });
});
