// BrivantaActions: the one table of operations on documents and libraries that every view
// calls, composed from one file per family of actions (opening, favourites, the document
// dialogs, download, upload, folders), and the page's queue of questions
// (services/questions.tsx). The dialogs themselves are drawn above the views
// (dialogs/ActionDialogs.tsx) from the state `useActionDialogs` gives.
import { createContext, use, useMemo, useState, type ReactNode } from "react";
import { QuestionQueue } from "../../lib/questions";
import { useAuth } from "../auth";
import { useFavorites } from "../favorites";
import { useGraphClient } from "../graph";
import { useNotifications } from "../notifications";
import { QuestionsProvider } from "../questions";
import { downloadAction } from "./download";
import { favoriteActions } from "./favorites";
import { createFolderAction } from "./folders";
import { openingActions } from "./opening";
import { PREFIX, type ActionDialogState, type BrivantaActionTable } from "./table";
import { uploadAction } from "./upload";
import { useDocumentDialogs } from "./useDocumentDialogs";

function warnOnly(name: string) {
  return () => {
    console.warn(PREFIX + name);
    return Promise.resolve();
  };
}

/** The table outside a provider: every operation only warns. */
const UNPROVIDED: BrivantaActionTable = {
  documents: {
    openInApp: warnOnly("openInApp"),
    openInWeb: warnOnly("openInWeb"),
    addToFavorites: warnOnly("addToFavorites"),
    removeFromFavorites: warnOnly("removeFromFavorites"),
    moveTo: warnOnly("moveTo"),
    rename: warnOnly("rename"),
    download: warnOnly("download"),
    delete: warnOnly("delete"),
  },
  libraries: {
    refresh: warnOnly("refreshLibrary"),
    upload: () => {
      console.warn(`${PREFIX}upload`);
      return Promise.resolve([]);
    },
    createFolder: warnOnly("createFolder"),
  },
};

const NO_ACTION_DIALOG: ActionDialogState = {
  moving: null,
  renaming: null,
  deleting: null,
};

const ActionsContext = createContext<BrivantaActionTable>(UNPROVIDED);
const ActionDialogsContext = createContext<ActionDialogState>(NO_ACTION_DIALOG);

export function useBrivantaActions(): BrivantaActionTable {
  return use(ActionsContext);
}

/** Which of the action table's document dialogs are open (for drawing them). */
export function useActionDialogs(): ActionDialogState {
  return use(ActionDialogsContext);
}

export function BrivantaActions({
  children,
  actions,
}: {
  children: ReactNode;
  /** A replacement table, for tests. */
  actions?: BrivantaActionTable;
}) {
  const graph = useGraphClient();
  const { acquireToken } = useAuth();
  const { addNotification } = useNotifications();
  const { addFavoriteItem, removeFavoriteItem } = useFavorites();
  // The keys of the uploads running, for the table's life.
  const [uploadsInFlight] = useState(() => new Set<string>());
  const [questions] = useState(() => new QuestionQueue());
  const dialogs = useDocumentDialogs(addNotification);
  const { moveTo, rename } = dialogs;
  const remove = dialogs.delete;

  const table = useMemo<BrivantaActionTable>(
    () => ({
      documents: {
        ...openingActions(graph, acquireToken, addNotification),
        ...favoriteActions({ addFavoriteItem, removeFavoriteItem }, addNotification),
        moveTo,
        rename,
        download: downloadAction(graph, addNotification),
        delete: remove,
      },
      libraries: {
        refresh: () => {
          console.warn(`${PREFIX}refreshLibrary:not-implemented`);
          return Promise.resolve();
        },
        upload: uploadAction(graph, addNotification, questions, uploadsInFlight),
        createFolder: createFolderAction(graph, addNotification),
      },
    }),
    [
      graph,
      acquireToken,
      addNotification,
      addFavoriteItem,
      removeFavoriteItem,
      questions,
      uploadsInFlight,
      moveTo,
      rename,
      remove,
    ],
  );

  return (
    <ActionsContext value={actions ?? table}>
      <ActionDialogsContext value={dialogs.state}>
        <QuestionsProvider queue={questions}>{children}</QuestionsProvider>
      </ActionDialogsContext>
    </ActionsContext>
  );
}
