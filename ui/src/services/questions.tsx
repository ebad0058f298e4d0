// The page's one queue of questions (lib/questions.ts), made by the action table's provider and
// used by every operation that waits on the user: the action table's uploads and the browser's
// drops and moves. dialogs/ActionDialogs.tsx draws the first question waiting.
import { createContext, use, useSyncExternalStore, type ReactNode } from "react";
import {
  unaskedQuestions,
  type PendingQuestion,
  type QuestionQueue,
  type Questions,
} from "../lib/questions";

const QuestionsContext = createContext<QuestionQueue | null>(null);

const UNASKED = unaskedQuestions((what) => {
  console.warn(`[BrivantaActions] ${what}`);
});

const NOTHING_PENDING: readonly PendingQuestion[] = [];
const noChanges = () => () => undefined;

export function QuestionsProvider({
  queue,
  children,
}: {
  queue: QuestionQueue;
  children: ReactNode;
}) {
  return <QuestionsContext value={queue}>{children}</QuestionsContext>;
}

/** Asks through the page's queue; outside it each question gets its dismissal's answer at once. */
export function useQuestions(): Questions {
  return use(QuestionsContext) ?? UNASKED;
}

/** The questions waiting, oldest (the one shown) first. */
export function usePendingQuestions(): readonly PendingQuestion[] {
  const queue = use(QuestionsContext);
  return useSyncExternalStore(
    queue?.subscribe ?? noChanges,
    () => queue?.getSnapshot().pending ?? NOTHING_PENDING,
  );
}
