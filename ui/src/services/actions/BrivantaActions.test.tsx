import { render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useBrivantaActions, type BrivantaActionTable } from ".";
import { file, isolateActionTests, LIBRARY } from "./testSupport";

isolateActionTests();

describe("outside a provider", () => {
  it("only warns, naming the operation", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const tables: BrivantaActionTable[] = [];
    function Outside({ onRender }: { onRender: (table: BrivantaActionTable) => void }) {
      onRender(useBrivantaActions());
      return null;
    }
    render(
      <Outside
        onRender={(t) => {
          tables.push(t);
        }}
      />,
    );
    const outside = tables[0];
    await outside?.documents.openInApp({ library: LIBRARY, document: file("f1", "a.txt") });
    await outside?.libraries.refresh({ library: LIBRARY });
    expect(warn.mock.calls).toEqual([
      ["[BrivantaActions] openInApp"],
      ["[BrivantaActions] refreshLibrary"],
    ]);
  });
});
