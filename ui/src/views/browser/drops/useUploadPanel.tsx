// The progress panel of local files sent through the host, dropped or pasted alike: its store,
// the host's progress and OneDrive events that change it, and the panel to draw. A batch starts
// it; the progress of a batch other than the one shown is left out, and a finished batch's
// panel lingers a moment before it goes.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { asRecord, text } from "../../../lib/json";
import { currentWindowLabel, isInsideHost, onHostEvent } from "../../../services/desktop";
import { UploadPanel, UploadPanelStore } from "./UploadPanel";

const PANEL_LINGER_MS = 1_200;

export interface UploadPanelControl {
  /** The panel is shown for this batch with its file count; null clears it. */
  start: (batchId: string | null, totalFiles: number) => void;
  elements: ReactNode;
}

export function useUploadPanel(): UploadPanelControl {
  // The panel's own state: progress events draw the panel alone, never the browser.
  const [panel] = useState(() => new UploadPanelStore());
  useEffect(
    () => () => {
      panel.dispose();
    },
    [panel],
  );
  const currentBatch = useRef<string | null>(null);

  useEffect(() => {
    if (!isInsideHost()) return;
    const on = { source: currentWindowLabel() ?? undefined };
    const unlisten = [
      onHostEvent(
        "brivanta://upload-progress",
        (event) => {
          const payload = asRecord(event.payload);
          const batchId = text(payload.batchId) ?? "";
          if (batchId === "") return;
          if (currentBatch.current !== null && batchId !== currentBatch.current) return;
          panel.progress(batchId, payload);
          if (payload.done === true) {
            setTimeout(() => {
              panel.remove(batchId);
            }, PANEL_LINGER_MS);
            if (currentBatch.current === batchId) currentBatch.current = null;
          }
        },
        on,
      ),
      onHostEvent(
        "brivanta://onedrive-hydrating",
        (event) => {
          panel.hydrating(text(asRecord(event.payload).fileName) ?? "");
        },
        on,
      ),
    ];
    return () => {
      for (const stop of unlisten) stop();
    };
  }, [panel]);

  const start = useCallback(
    (batchId: string | null, totalFiles: number) => {
      currentBatch.current = batchId;
      panel.start(batchId, totalFiles);
    },
    [panel],
  );

  return { start, elements: <UploadPanel store={panel} /> };
}
