import { describe, expect, it } from "vitest";
import type { LibraryEntry } from "./graph";
import {
  countDragOutAttempt,
  defaultZipName,
  DragOutGenerations,
  hostErrorText,
  itemRecord,
  NO_HINT,
  readExportResult,
  zipFileName,
  type HintState,
} from "./transfers";

const entry = (over: Partial<LibraryEntry> & Record<string, unknown>): LibraryEntry =>
  ({
    id: "i1",
    name: "a.txt",
    kind: "file",
    size: "",
    modified: "",
    isFavorite: false,
    ...over,
  }) as LibraryEntry;

describe("item records", () => {
  it.each<[string, Record<string, unknown>, string]>([
    ["the entry's own drive", { driveId: "d-other" }, "d-other"],
    ["the older key", { driveId: "", drive_id: "d-old" }, "d-old"],
    ["else the library", { driveId: "" }, "lib"],
  ])("%s", (_, over, drive) => {
    expect(itemRecord(entry(over), "lib")).toEqual({
      driveId: drive,
      itemId: "i1",
      fileName: "a.txt",
    });
  });
});

describe("the export's answer", () => {
  it.each<[unknown, ReturnType<typeof readExportResult>]>([
    [
      { copied_path: "/x/a.zip", used_zip: true, copied_only_last_path: false },
      { copiedPath: "/x/a.zip", usedZip: true, copiedOnlyLastPath: false },
    ],
    [
      { copiedPath: "/x/b", usedZip: false, copiedOnlyLastPath: true },
      { copiedPath: "/x/b", usedZip: false, copiedOnlyLastPath: true },
    ],
    [
      { copied_path: 7, used_zip: "yes" },
      { usedZip: false, copiedOnlyLastPath: false },
    ],
    [null, { usedZip: false, copiedOnlyLastPath: false }],
  ])("%j", (reply, outcome) => {
    expect(readExportResult(reply)).toEqual(outcome);
  });
});

describe("host failure texts", () => {
  it.each<[unknown, string]>([
    ["Download falhou: 404", "Download falhou: 404"],
    [new Error("Nenhum arquivo selecionado."), "Nenhum arquivo selecionado."],
    [{ error: "Falha ao criar pasta: x" }, "Falha ao criar pasta: x"],
    [{ cause: new Error("da causa") }, "da causa"],
    [{}, "padrão"],
    ["", "padrão"],
  ])("%j", (error, shown) => {
    expect(hostErrorText(error, "padrão")).toBe(shown);
  });
});

describe("zip names", () => {
  it("starts from today's date in UTC", () => {
    expect(defaultZipName(new Date("2026-01-02T23:30:00-03:00"))).toBe("Brivanta-2026-01-03");
  });
  it.each([
    ["Relatorio", "Relatorio.zip"],
    ["Relatorio.ZIP", "Relatorio.ZIP"],
    ["a.zip ", "a.zip"],
    ["", "file.zip"],
    ["  ", "file.zip"],
    ["a:b", "a_b.zip"],
    [".zip", ".zip"],
    ["notas. .", "notas.zip"],
  ])("%j gives %j, as the host names it", (typed, final) => {
    expect(zipFileName(typed)).toBe(final);
  });
});

describe("drag-out generations", () => {
  it("lets only the newest held press start the drag", () => {
    const g = new DragOutGenerations();
    const first = g.begin();
    expect(g.live(first)).toBe(true);
    const second = g.begin();
    expect(g.live(first)).toBe(false);
    expect(g.live(second)).toBe(true);
    g.release();
    expect(g.live(second)).toBe(false);
    expect(g.isNewest(second)).toBe(true);
  });
});

describe("the drag-out hint", () => {
  const run = (times: number[], start: HintState = NO_HINT) => {
    let state = start;
    return times.map((t) => {
      const counted = countDragOutAttempt(state, t);
      state = counted.state;
      return counted.show;
    });
  };
  it("shows on the second attempt, then at most once in 5 minutes", () => {
    expect(run([1_000, 2_000, 3_000, 4_000, 200_000, 303_000])).toEqual([
      false,
      true,
      false,
      false,
      false,
      true,
    ]);
  });
  it("shows again within 5 minutes after 10 attempts inside 30 seconds", () => {
    const burst = Array.from({ length: 11 }, (_, i) => 10_000 + i * 1_000);
    const shows = run([1_000, 2_000, ...burst]);
    expect(shows.slice(0, 2)).toEqual([false, true]);
    // The first attempt after showing notes no time; the time of the attempt that showed the
    // hint is still kept, so the ninth noted burst attempt makes ten within 30 seconds.
    expect(shows.slice(2).indexOf(true)).toBe(9);
  });
});
