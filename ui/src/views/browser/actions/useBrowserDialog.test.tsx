import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { entry, isolateHookTests } from "../testSupport";
import { useBrowserDialog } from "./useBrowserDialog";

isolateHookTests();

describe("useBrowserDialog", () => {
  it("holds one dialog; closing another kind leaves the open one", () => {
    const { result } = renderHook(() => useBrowserDialog());
    act(() => {
      result.current.open({ kind: "delete", targets: [entry("a")] });
    });
    act(() => {
      result.current.close("menu");
    });
    expect(result.current.dialog?.kind).toBe("delete");
    act(() => {
      result.current.close("delete");
    });
    expect(result.current.dialog).toBeNull();
  });
});
