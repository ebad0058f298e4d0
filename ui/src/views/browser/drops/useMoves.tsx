// Moves of the library browser's entries into another folder (by the pointer drag or a drop of
// entries), the conflict question they ask, and the undo list that Ctrl+Z walks back.
import { useState, useRef } from "react";
import { useLatest } from "../../../hooks/useLatest";
import { NATIVE_UPLOAD_CONFLICT_DIALOG_ID } from "../../../lib/dialogIds";
import {
  dragMoveMessage,
  KEEP_BOTH_TRIES,
  moveWithConflict,
  pushUndo,
  undoNewest,
  undoRecord,
  type ConflictQuestion,
  type MovedEntry,
  type MoveResult,
  type MoveUndoRecord,
  type MovingEntry,
} from "../../../lib/moves";
import { useGraphClient } from "../../../services/graph";
import { logFailure } from "../../../services/log";
import { useNotifications } from "../../../services/notifications";
import { useQuestions } from "../../../services/questions";

export interface MoveRequest {
  /** The entries in order, each with the folder it is moved out of. */
  entries: readonly (MovingEntry & { origin: string })[];
  destinationId: string;
  destinationName: string;
  /** A drop of entries stops at the first failure; the pointer drag goes on. */
  stopOnFailure: boolean;
}

/** What the log says of a move that failed. */
function failureOf(result: Extract<MoveResult, { kind: "failed" }>, name: string): unknown {
  switch (result.failure) {
    case "nothingToReplace":
      return new Error(`"${name}" não foi encontrado no destino para ser substituído.`);
    case "noFreeName":
      return new Error(
        `Nenhum nome livre para "${name}" após ${String(KEEP_BOTH_TRIES)} tentativas.`,
      );
    case "other":
      return result.error;
  }
}

export function useMoves(libraryId: string, refreshAll: () => void) {
  const graph = useGraphClient();
  const { addNotification } = useNotifications();
  const [undoList, setUndoList] = useState<readonly MoveUndoRecord[]>([]);
  // Also set at once by each change below, for a second change before the next drawing.
  const undoNow = useRef(undoList);
  useLatest(undoNow, undoList);
  const questions = useQuestions();
  // Two moves may ask at once: each question waits its turn in the page's queue.
  const ask = (question: ConflictQuestion) =>
    questions.askConflict({
      dialogId: NATIVE_UPLOAD_CONFLICT_DIALOG_ID,
      fileName: question.item.name,
      destinationName: question.destinationName,
      message: dragMoveMessage(question),
    });

  /** Appends a record (also used by cut and paste); beyond ten the oldest goes. */
  const recordMove = (record: MoveUndoRecord) => {
    undoNow.current = pushUndo(undoNow.current, record);
    setUndoList(undoNow.current);
  };

  const moveEntries = async ({
    entries,
    destinationId,
    destinationName,
    stopOnFailure,
  }: MoveRequest) => {
    const context = { graph, libraryId, ask };
    const moved: MovedEntry[] = [];
    let cancelled = 0;
    let failed = 0;
    for (const entry of entries) {
      const result = await moveWithConflict(
        context,
        { ...entry, parentId: entry.origin },
        destinationId,
        destinationName,
      );
      if (result.kind === "moved")
        moved.push({ id: entry.id, name: entry.name, origin: entry.origin });
      if (result.kind === "cancelled") cancelled += 1;
      if (result.kind === "failed") {
        failed += 1;
        logFailure(`Falha ao mover "${entry.name}"`, failureOf(result, entry.name));
        if (stopOnFailure) break;
      }
    }
    if (moved.length > 0) recordMove(undoRecord(libraryId, destinationId, moved));
    if (cancelled > 0 && moved.length === 0 && failed === 0) {
      addNotification("Cancelado", "Movimentação cancelada.", "info");
    }
    refreshAll();
  };

  const undoLastMove = async () => {
    const result = await undoNewest(
      undoNow.current,
      libraryId,
      graph,
      () => {
        undoNow.current = undoNow.current.slice(0, -1);
        setUndoList(undoNow.current);
      },
      (error) => {
        logFailure("Falha ao desfazer a movimentação de um item", error);
      },
    );
    if (result.kind === "otherLibrary") {
      addNotification(
        "Não foi possível desfazer",
        "O desfazer está disponível apenas na biblioteca atual.",
        "warning",
      );
    } else if (result.kind === "undone" && result.returned > 0) {
      addNotification(
        "Desfeito",
        `${String(result.returned)} item(s) retornaram para a pasta anterior.`,
        "success",
      );
      refreshAll();
    } else if (result.kind === "undone") {
      addNotification("Desfazer falhou", "Não foi possível desfazer o último movimento.", "error");
    }
  };

  return {
    moveEntries,
    recordMove,
    undoLastMove,
    /** Read at the moment of asking (a key press), not at the last drawing. */
    hasUndo: () => undoNow.current.length > 0,
  };
}

export type Moves = ReturnType<typeof useMoves>;
