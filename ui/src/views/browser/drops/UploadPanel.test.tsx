import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { panelTimers, settle, shown } from "./testPanel";
import { PANEL_DRAW_MS, UploadPanel, UploadPanelStore } from "./UploadPanel";

panelTimers();

describe("the upload panel", () => {
  it("draws a burst of progress events once, with their values merged", () => {
    const store = new UploadPanelStore();
    render(<UploadPanel store={store} />);
    const draws = vi.fn();
    store.subscribe(draws);

    store.start("b1", 3);
    settle();
    expect(shown()).toBe("Enviando 1/3—");

    store.progress("b1", { fileName: "a.txt", sentBytes: 0, totalBytes: 8, completedFiles: 0 });
    store.progress("b1", { sentBytes: 8 });
    store.progress("b1", { completedFiles: 1, fileName: "b.txt", sentBytes: 2, totalBytes: 8 });
    store.progress("b1", { sentBytes: 6 });
    // Until it draws, the panel keeps what it showed.
    expect(shown()).toBe("Enviando 1/3—");
    settle();
    expect(shown()).toBe("Enviando 2/3: b.txt75%");
    expect(draws).toHaveBeenCalledTimes(2);

    // Nothing changed: nothing drawn.
    settle();
    expect(draws).toHaveBeenCalledTimes(2);

    store.progress("b1", { completedFiles: 3, sentBytes: 8, errorMessage: "Upload failed [500]" });
    settle();
    expect(shown()).toBe("Concluído 3/3: b.txt100%Upload failed [500]");
    expect(screen.getByText("Upload failed [500]")).toHaveClass("upload-panel-error");
  });

  it("follows a steady stream of events a few times a second and ends on the last one", () => {
    const store = new UploadPanelStore();
    render(<UploadPanel store={store} />);
    const draws = vi.fn();
    store.subscribe(draws);
    // 400 files in two seconds, three events each, as the host sends them.
    for (let file = 0; file < 400; file += 1) {
      const fileName = `f${String(file)}.txt`;
      store.progress("b1", { totalFiles: 400, completedFiles: file, fileName, sentBytes: 0 });
      store.progress("b1", { sentBytes: 4, totalBytes: 4 });
      store.progress("b1", { completedFiles: file + 1 });
      act(() => {
        vi.advanceTimersByTime(5);
      });
    }
    settle();
    expect(shown()).toBe("Concluído 400/400: f399.txt100%");
    expect(draws.mock.calls.length).toBeGreaterThan(1);
    expect(draws.mock.calls.length).toBeLessThanOrEqual(2000 / PANEL_DRAW_MS + 2);
  });

  it("goes only while it still shows that batch, and lets the OneDrive notice show when none is", () => {
    const store = new UploadPanelStore();
    render(<UploadPanel store={store} />);

    store.hydrating("nuvem.docx");
    settle();
    expect(shown()).toBe("Baixando do OneDrive, aguarde…nuvem.docx");

    // A progress event brings the panel and clears the notice.
    store.progress("b1", { totalFiles: 1, completedFiles: 0, fileName: "nuvem.docx" });
    settle();
    expect(shown()).toBe("Enviando 1/1: nuvem.docx—");

    // A newer batch replaced it: the old batch's removal leaves the new panel.
    store.start("b2", 2);
    store.remove("b1");
    settle();
    expect(shown()).toBe("Enviando 1/2—");

    // A notice while a panel is shown stays hidden, and the next progress event clears it.
    store.hydrating("outro.xlsx");
    settle();
    expect(shown()).toBe("Enviando 1/2—");
    store.progress("b2", { fileName: "outro.xlsx", completedFiles: 2, done: true });
    store.remove("b2");
    settle();
    expect(shown()).toBeNull();
  });
});
