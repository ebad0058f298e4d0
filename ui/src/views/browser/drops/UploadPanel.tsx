// The drop upload's progress panel and the OneDrive notice, with a state of their own: the
// host's progress events (several a file) change only this store, so the browser around the
// panel never draws again for them. The panel itself draws at an animation frame, at most once
// every PANEL_DRAW_MS: each drawing repaints it (and its shadow) over the list, and a batch of
// small files sends far more events than anyone can read, while the repaints slow the page and
// the uploads waiting on it.
import { memo, useSyncExternalStore } from "react";
import {
  mergeProgress,
  progressLine,
  progressPercent,
  type UploadProgressState,
} from "../../../lib/dropUpload/progress";

export interface UploadPanelState {
  panel: UploadProgressState | null;
  /** The file whose cloud-only data is being downloaded, shown while no panel is. */
  hydrating: string | null;
}

const EMPTY: UploadPanelState = { panel: null, hydrating: null };
export const PANEL_DRAW_MS = 100;

export class UploadPanelStore {
  private shown: UploadPanelState = EMPTY;
  private next: UploadPanelState = EMPTY;
  private frame: number | null = null;
  private wait: ReturnType<typeof setTimeout> | undefined;
  private drawnAt = -Infinity;
  private readonly listeners = new Set<() => void>();

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** What the panel shows now (the state as of the last frame). */
  readonly getSnapshot = (): UploadPanelState => this.shown;

  /** The state with every change so far, drawn or not. */
  latest(): UploadPanelState {
    return this.next;
  }

  /** A new batch's panel at 0 of its files (null: no panel); the OneDrive notice goes. */
  start(batchId: string | null, totalFiles: number): void {
    this.change({
      hydrating: null,
      panel:
        batchId === null
          ? null
          : {
              batchId,
              totalFiles,
              completedFiles: 0,
              currentFileName: "",
              sentBytes: 0,
              totalBytes: 0,
              errorMessage: "",
            },
    });
  }

  /** One progress event of the batch: its values replace the panel's. */
  progress(batchId: string, payload: Record<string, unknown>): void {
    this.change({ hydrating: null, panel: mergeProgress(this.next.panel, payload, batchId) });
  }

  /** Removes the panel if it still shows that batch. */
  remove(batchId: string): void {
    if (this.next.panel?.batchId === batchId) this.change({ ...this.next, panel: null });
  }

  hydrating(fileName: string): void {
    this.change({ ...this.next, hydrating: fileName });
  }

  /** Stops a pending frame (the browser went away). */
  dispose(): void {
    clearTimeout(this.wait);
    this.wait = undefined;
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
  }

  private change(state: UploadPanelState): void {
    this.next = state;
    if (this.frame !== null || this.wait !== undefined) return;
    const rest = this.drawnAt + PANEL_DRAW_MS - Date.now();
    if (rest <= 0) {
      this.frame = requestAnimationFrame(this.draw);
      return;
    }
    this.wait = setTimeout(() => {
      this.wait = undefined;
      this.frame = requestAnimationFrame(this.draw);
    }, rest);
  }

  private readonly draw = (): void => {
    this.frame = null;
    this.drawnAt = Date.now();
    if (this.shown === this.next) return;
    this.shown = this.next;
    for (const listener of [...this.listeners]) listener();
  };
}

/** The panel's shadow: filled boxes under its face (see browser.css). */
function PanelShadow() {
  return (
    <>
      <div className="upload-panel-shadow upload-panel-shadow-far" aria-hidden />
      <div className="upload-panel-shadow upload-panel-shadow-near" aria-hidden />
    </>
  );
}

export const UploadPanel = memo(function UploadPanel({ store }: { store: UploadPanelStore }) {
  const { panel, hydrating } = useSyncExternalStore(store.subscribe, store.getSnapshot);
  if (panel !== null) {
    const percent = progressPercent(panel);
    return (
      <div className="upload-panel" role="status" aria-label="Progresso do upload">
        <PanelShadow />
        <div className="upload-panel-row">
          <span className="upload-panel-line">{progressLine(panel)}</span>
          <span className="upload-panel-percent">
            {percent === null ? "—" : `${String(percent)}%`}
          </span>
        </div>
        {panel.errorMessage !== "" && <p className="upload-panel-error">{panel.errorMessage}</p>}
        <div className="upload-panel-bar" aria-hidden>
          <div style={{ width: `${String(percent ?? 0)}%` }} />
        </div>
      </div>
    );
  }
  if (hydrating === null) return null;
  return (
    <div className="upload-panel" role="status">
      <PanelShadow />
      <span className="upload-panel-line">Baixando do OneDrive, aguarde…</span>
      <span className="upload-panel-file">{hydrating}</span>
    </div>
  );
});
