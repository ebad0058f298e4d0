import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { isolateHookTests } from "../testSupport";
import { useFolderView } from "./useFolderView";

isolateHookTests();

describe("useFolderView", () => {
  it("reads each folder's own view when the browser comes to it and writes the user's changes", () => {
    const { result, rerender } = renderHook(
      ({ folder }) => useFolderView(`d1:${folder}`, folder, "list"),
      { initialProps: { folder: "a" } },
    );
    act(() => {
      result.current.changeViewMode("grid");
    });
    act(() => {
      result.current.changeSort("size");
    });
    rerender({ folder: "b" });
    expect(result.current.viewMode).toBe("list");
    rerender({ folder: "a" });
    expect(result.current.viewMode).toBe("grid");
    expect(result.current.sort.key).toBe("size");
  });
});
