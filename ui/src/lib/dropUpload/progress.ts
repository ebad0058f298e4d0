// The progress panel's state and texts: each host progress event replaces what it carries.

export interface UploadProgressState {
  batchId: string;
  totalFiles: number;
  completedFiles: number;
  currentFileName: string;
  sentBytes: number;
  totalBytes: number;
  errorMessage: string;
}

/** The panel after one progress event: every number or text of the payload replaces its value. */
export function mergeProgress(
  state: UploadProgressState | null,
  payload: Record<string, unknown>,
  batchId: string,
): UploadProgressState {
  const base: UploadProgressState =
    state?.batchId === batchId
      ? state
      : {
          batchId,
          totalFiles: 0,
          completedFiles: 0,
          currentFileName: "",
          sentBytes: 0,
          totalBytes: 0,
          errorMessage: "",
        };
  const number = (value: unknown, fallback: number) =>
    typeof value === "number" && Number.isFinite(value) ? value : fallback;
  const words = (value: unknown, fallback: string) =>
    typeof value === "string" ? value : fallback;
  return {
    batchId,
    totalFiles: number(payload.totalFiles, base.totalFiles),
    completedFiles: number(payload.completedFiles, base.completedFiles),
    currentFileName: words(payload.fileName, base.currentFileName),
    sentBytes: number(payload.sentBytes, base.sentBytes),
    totalBytes: number(payload.totalBytes, base.totalBytes),
    errorMessage: words(payload.errorMessage, base.errorMessage),
  };
}

export function progressLine(state: UploadProgressState): string {
  const total = Math.max(1, state.totalFiles);
  const head =
    state.completedFiles >= state.totalFiles
      ? `Concluído ${String(state.completedFiles)}/${String(total)}`
      : `Enviando ${String(Math.min(state.totalFiles, state.completedFiles + 1))}/${String(total)}`;
  return state.currentFileName === "" ? head : `${head}: ${state.currentFileName}`;
}

/** The current file's share sent, 0..100, or null while its size is unknown (0). */
export function progressPercent(state: UploadProgressState): number | null {
  if (state.totalBytes <= 0) return null;
  return Math.min(100, Math.floor((100 * state.sentBytes) / state.totalBytes));
}
