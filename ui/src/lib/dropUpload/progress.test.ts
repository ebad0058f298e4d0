import { describe, expect, it } from "vitest";
import { mergeProgress, progressLine, progressPercent } from "./progress";

describe("the progress panel", () => {
  it("shows the panel's line and percentage", () => {
    const start = mergeProgress(
      null,
      { totalFiles: 3, completedFiles: 0, fileName: "a.txt" },
      "b1",
    );
    expect(progressLine(start)).toBe("Enviando 1/3: a.txt");
    expect(progressPercent(start)).toBeNull();
    const moving = mergeProgress(
      start,
      { sentBytes: 50, totalBytes: 200, completedFiles: 2 },
      "b1",
    );
    expect(progressLine(moving)).toBe("Enviando 3/3: a.txt");
    expect(progressPercent(moving)).toBe(25);
    const done = mergeProgress(
      moving,
      { completedFiles: 3, fileName: "c.txt", sentBytes: 200 },
      "b1",
    );
    expect(progressLine(done)).toBe("Concluído 3/3: c.txt");
    expect(progressPercent(done)).toBe(100);
    expect(progressLine(mergeProgress(null, { totalFiles: 0 }, "b2"))).toBe("Concluído 0/1");
  });
});
