// The document dialogs the action table waits on (move, rename, delete): each operation opens
// its dialog and settles when the dialog closes. The dialogs are drawn above the views
// (dialogs/ActionDialogs.tsx) from this state.
import { useMemo, useState } from "react";
import type { LibraryEntry } from "../../lib/graph";
import type {
  ActionDialogState,
  DocumentAction,
  DocumentDialogRequest,
  MoveDialogRequest,
  Notify,
} from "./table";

export interface DocumentDialogs {
  state: ActionDialogState;
  moveTo: DocumentAction;
  rename: DocumentAction;
  delete: DocumentAction;
}

export function useDocumentDialogs(addNotification: Notify): DocumentDialogs {
  const [moving, setMoving] = useState<MoveDialogRequest | null>(null);
  const [renaming, setRenaming] = useState<DocumentDialogRequest | null>(null);
  const [deleting, setDeleting] = useState<DocumentDialogRequest | null>(null);

  const actions = useMemo(() => {
    const whileOpen = (
      open: (request: DocumentDialogRequest | null) => void,
      document: LibraryEntry,
    ): Promise<void> =>
      new Promise((resolve) => {
        open({
          document,
          close: () => {
            open(null);
            resolve();
          },
        });
      });
    const whileMoving = (document: LibraryEntry): Promise<void> =>
      new Promise((resolve) => {
        setMoving({
          document,
          close: () => {
            setMoving(null);
            resolve();
          },
          moved: () => {
            addNotification("Movido", "Item movido com sucesso.", "success");
          },
        });
      });
    const moveTo: DocumentAction = ({ document: item }) => whileMoving(item);
    const rename: DocumentAction = ({ document: item }) => whileOpen(setRenaming, item);
    const remove: DocumentAction = ({ document: item }) => whileOpen(setDeleting, item);
    return { moveTo, rename, delete: remove };
  }, [addNotification]);

  const state = useMemo<ActionDialogState>(
    () => ({ moving, renaming, deleting }),
    [moving, renaming, deleting],
  );
  return { state, ...actions };
}
