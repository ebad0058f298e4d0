// Rules of the library browser's ways out to the desktop: the item records the host gets, what
// its export answers, the texts of its failures, the zip's name, the drag-out's generations and
// the hint that teaches the drag-out.
import type { DriveItemRef } from "../host";
import type { LibraryEntry } from "./graph";
import { isFolderEntry } from "./items";
import { asRecord, text } from "./json";

/** The entry's own library (a favourite or a search hit can live in another one). */
export function itemRecord(entry: LibraryEntry, libraryId: string): DriveItemRef {
  const raw = entry as unknown as Readonly<Record<string, unknown>>;
  const driveId = text(raw.driveId) || text(raw.drive_id) || libraryId;
  return { driveId, itemId: entry.id, fileName: entry.name };
}

/** The files of a set of entries and how many folders were left out. */
export function splitFiles(entries: readonly LibraryEntry[]): {
  files: LibraryEntry[];
  folders: number;
} {
  const files = entries.filter((entry) => !isFolderEntry(entry));
  return { files, folders: entries.length - files.length };
}

export interface ExportOutcome {
  copiedPath?: string;
  usedZip: boolean;
  copiedOnlyLastPath: boolean;
}

/** The export's answer; the camel-case keys count as well. */
export function readExportResult(value: unknown): ExportOutcome {
  const reply = asRecord(value);
  const flag = (snake: string, camel: string) => reply[snake] === true || reply[camel] === true;
  const copiedPath = text(reply.copied_path) ?? text(reply.copiedPath);
  return {
    ...(copiedPath === undefined || copiedPath === "" ? {} : { copiedPath }),
    usedZip: flag("used_zip", "usedZip"),
    copiedOnlyLastPath: flag("copied_only_last_path", "copiedOnlyLastPath"),
  };
}

/** The host's text of a failure: the error when it is text, its message, `error` or cause. */
export function hostErrorText(error: unknown, fallback: string): string {
  if (typeof error === "string" && error !== "") return error;
  const record = asRecord(error);
  const message = error instanceof Error ? error.message : text(record.message);
  if (message !== undefined && message !== "") return message;
  const field = text(record.error);
  if (field !== undefined && field !== "") return field;
  const cause = asRecord(record.cause);
  const causeMessage = record.cause instanceof Error ? record.cause.message : text(cause.message);
  return causeMessage !== undefined && causeMessage !== "" ? causeMessage : fallback;
}

/** "Brivanta-" and today's date in UTC as YYYY-MM-DD. */
export function defaultZipName(now: Date): string {
  return `Brivanta-${now.toISOString().slice(0, 10)}`;
}

// The host's cleaning of the archive's name: invalid characters become "_", trailing spaces and
// full stops go, a blank name is "file"; ".zip" is added unless the name already ends with it.
// eslint-disable-next-line no-control-regex
const INVALID_NAME_CHARS = /[\u0000-\u001f\u007f-\u009f"*/:<>?\\|]/g;

export function zipFileName(typed: string): string {
  let name = typed.replace(INVALID_NAME_CHARS, "_").replace(/[ .]+$/u, "");
  if (name.trim() === "") name = "file";
  return name.length >= 4 && name.toLowerCase().endsWith(".zip") ? name : `${name}.zip`;
}

/** Whether a folder's names hold this one; SharePoint compares names without regard to case. */
export function nameTaken(name: string, names: Iterable<string>): boolean {
  const wanted = name.toLowerCase();
  for (const taken of names) if (taken.toLowerCase() === wanted) return true;
  return false;
}

// ---- drag-out ---------------------------------------------------------------

/** How long a press waits before it starts downloading what it drags (ms). */
export const DRAG_OUT_WAIT_MS = 200;

/** Each press starts a generation; only the newest may start the desktop's drag. */
export class DragOutGenerations {
  private current = 0;
  private released = true;

  begin(): number {
    this.current += 1;
    this.released = false;
    return this.current;
  }

  release(): void {
    this.released = true;
  }

  isNewest(generation: number): boolean {
    return generation === this.current;
  }

  /** The press of this generation is still held and no newer one has started. */
  live(generation: number): boolean {
    return generation === this.current && !this.released;
  }
}

/** "{count} arquivos" for several files, else the file's name in double quotes. */
export function preparingWhat(files: readonly { name: string }[]): string {
  if (files.length > 1) return `${String(files.length)} arquivos`;
  return `"${files[0]?.name ?? ""}"`;
}

export const HINT_WINDOW_MS = 30_000;
export const HINT_QUIET_MS = 300_000;
export const HINT_BURST = 10;

export interface HintState {
  releases: number;
  times: readonly number[];
  /** 0 before the first showing. */
  shownAt: number;
}

export const NO_HINT: HintState = { releases: 0, times: [], shownAt: 0 };

/** Counts one attempt at an ordinary drag out of the window; `show` when the hint is due. */
export function countDragOutAttempt(
  state: HintState,
  now: number,
): { state: HintState; show: boolean } {
  const releases = state.releases + 1;
  if (releases === 1) return { state: { ...state, releases }, show: false };
  const times = [...state.times, now].filter((t) => now - t <= HINT_WINDOW_MS);
  const quiet = state.shownAt !== 0 && now - state.shownAt < HINT_QUIET_MS;
  if (quiet && times.length < HINT_BURST)
    return { state: { ...state, releases, times }, show: false };
  return {
    state: { releases: 0, times: times.length >= HINT_BURST ? [] : times, shownAt: now },
    show: true,
  };
}
