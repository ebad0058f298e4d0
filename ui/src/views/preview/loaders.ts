// What the preview loads for the shown document: an image's download address,
// a PDF's content as an object address, or the Graph preview target. Each
// starts afresh when the document changes and drops replies for an earlier one.
import { useEffect, useState } from "react";
import { config } from "../../config";
import type { GraphClient, LibraryEntry } from "../../lib/graph";
import { isFrameableAddress, previewTargetOf, type PreviewTarget } from "../../lib/preview";

export const NO_PREVIEW = "Pré-visualização não disponível para este arquivo.";
export const PREVIEW_FAILED = "Não foi possível carregar a pré-visualização.";
export const PREVIEW_ADDRESS_REFUSED =
  "O endereço da pré-visualização não é de um serviço permitido.";

interface Loaded<T> {
  /** The document id the value belongs to. */
  id: string;
  value: T;
}

/**
 * Runs `start` for the document while `enabled`; `settle` keeps a value only while the document
 * is still the one shown. `start` may return a clean-up for when the document changes.
 */
function useDocumentLoad<T>(
  id: string,
  enabled: boolean,
  start: (settle: (value: T) => void, current: () => boolean) => (() => void) | undefined,
  deps: readonly unknown[],
): { loading: boolean; value: T | undefined } {
  const [loaded, setLoaded] = useState<Loaded<T> | null>(null);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    const cleanUp = start(
      (value) => {
        if (live) setLoaded({ id, value });
      },
      () => live,
    );
    return () => {
      live = false;
      cleanUp?.();
    };
    // `start` is made anew on each render; what it reads is in `deps`.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, enabled, ...deps]);
  const mine = loaded?.id === id ? loaded : null;
  return { loading: enabled && mine === null, value: mine?.value };
}

/** The download address of an image; undefined while it loads or when it failed. */
export function useImageAddress(
  graph: GraphClient,
  document: LibraryEntry,
  drive: string,
): { loading: boolean; address: string | undefined } {
  const { loading, value } = useDocumentLoad<string | undefined>(
    document.id,
    drive !== "",
    (settle) => {
      graph.getDownloadUrl(drive, document.id).then(settle, () => {
        settle(undefined);
      });
      return undefined;
    },
    [graph, drive],
  );
  return { loading, address: value };
}

/** The PDF's content as an object address, released when the document changes or closes. */
export function usePdfAddress(
  graph: GraphClient,
  document: LibraryEntry,
  drive: string,
): { loading: boolean; address: string | undefined } {
  const { loading, value } = useDocumentLoad<string | undefined>(
    document.id,
    drive !== "",
    (settle, current) => {
      let made: string | undefined;
      graph.getItemContentBlob(drive, document.id).then(
        (blob) => {
          const pdf =
            blob.type === "application/pdf" ? blob : new Blob([blob], { type: "application/pdf" });
          const address = URL.createObjectURL(pdf);
          // An address made after the document changed is released at once.
          if (!current()) {
            URL.revokeObjectURL(address);
            return;
          }
          made = address;
          settle(address);
        },
        () => {
          settle(undefined);
        },
      );
      return () => {
        if (made !== undefined) URL.revokeObjectURL(made);
      };
    },
    [graph, drive],
  );
  return { loading, address: value };
}

export type PreviewState =
  | { state: "loading" }
  | { state: "target"; target: PreviewTarget }
  | { state: "unavailable"; reason: string };

/**
 * The Graph preview of any other file. A target whose address is not https on a host the
 * page may frame (the fake services' origin in test builds) counts as unavailable.
 */
export function usePreviewTarget(
  graph: GraphClient,
  document: LibraryEntry,
  drive: string,
): PreviewState {
  const { value } = useDocumentLoad<PreviewState>(
    document.id,
    true,
    (settle, current) => {
      graph.getItemPreview(drive, document.id).then(
        (reply) => {
          const target = previewTargetOf(reply);
          if (target === undefined) settle({ state: "unavailable", reason: NO_PREVIEW });
          else if (!isFrameableAddress(target.address, config.previewFrameSources)) {
            console.warn("[DocumentPreview] endereço de pré-visualização recusado");
            settle({ state: "unavailable", reason: PREVIEW_ADDRESS_REFUSED });
          } else settle({ state: "target", target });
        },
        (error: unknown) => {
          if (!current()) return;
          console.error("[DocumentPreview] getItemPreview falhou:", error);
          const message = error instanceof Error ? error.message : "";
          settle({ state: "unavailable", reason: message !== "" ? message : PREVIEW_FAILED });
        },
      );
      return undefined;
    },
    [graph, drive],
  );
  return value ?? { state: "loading" };
}
