import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { isolateHookTests } from "../testSupport";
import { useQuickFilter } from "./useQuickFilter";

isolateHookTests();

describe("useQuickFilter", () => {
  it("keeps its kind and order in another folder but drops its text; closing drops the text", () => {
    const { result, rerender } = renderHook(({ folder }) => useQuickFilter(folder, false), {
      initialProps: { folder: "d1:a" },
    });
    act(() => {
      result.current.open();
      result.current.change({ text: "rel", kind: "files", recentFirst: true });
    });
    rerender({ folder: "d1:b" });
    expect(result.current.filter).toEqual({
      open: true,
      text: "",
      kind: "files",
      recentFirst: true,
    });
    act(() => {
      result.current.change({ text: "x" });
      result.current.close();
    });
    expect(result.current.filter).toMatchObject({ open: false, text: "", kind: "files" });
  });
});
