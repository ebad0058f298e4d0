import { act, render, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, uninstallFakeHost, type FakeHost } from "../../../host/fake";
import { panelTimers, settle, shown } from "./testPanel";
import { useUploadPanel, type UploadPanelControl } from "./useUploadPanel";

let host: FakeHost;

/** The hook, with the panel it gives drawn. */
function mountPanel(): UploadPanelControl {
  const { result } = renderHook(() => useUploadPanel());
  render(result.current.elements);
  return result.current;
}

panelTimers();
beforeEach(() => {
  host = installFakeHost();
});
afterEach(() => {
  uninstallFakeHost();
});

describe("the upload panel's hook", () => {
  it("follows the batch it was started for, and lets a finished one linger before it goes", () => {
    const control = mountPanel();
    act(() => {
      control.start("b1", 2);
    });
    host.emit("brivanta://upload-progress", { batchId: "b2", completedFiles: 5, totalFiles: 9 });
    host.emit("brivanta://upload-progress", { batchId: "", completedFiles: 1 });
    settle();
    expect(shown()).toBe("Enviando 1/2—");

    host.emit("brivanta://upload-progress", { batchId: "b1", completedFiles: 1, fileName: "a" });
    settle();
    expect(shown()).toBe("Enviando 2/2: a—");

    host.emit("brivanta://upload-progress", { batchId: "b1", completedFiles: 2, done: true });
    settle();
    expect(shown()).toBe("Concluído 2/2: a—");
    // About a second later it still shows; by 1.2 s it has gone.
    act(() => {
      vi.advanceTimersByTime(800);
    });
    settle();
    expect(shown()).toBe("Concluído 2/2: a—");
    act(() => {
      vi.advanceTimersByTime(300);
    });
    settle();
    expect(shown()).toBeNull();
  });

  it("takes any batch's progress while none is started, and shows the OneDrive notice", () => {
    mountPanel();
    host.emit("brivanta://onedrive-hydrating", { fileName: "nuvem.docx" });
    settle();
    expect(shown()).toBe("Baixando do OneDrive, aguarde…nuvem.docx");
    host.emit("brivanta://upload-progress", { batchId: "colado", totalFiles: 1 });
    settle();
    expect(shown()).toBe("Enviando 1/1—");
  });
});
