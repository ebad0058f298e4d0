// The page's questions to the user that an operation waits on (a name conflict, an upload
// failure to acknowledge, a large folder to confirm), in one queue: several operations may ask at
// once, and each question is shown in its turn, in the order asked, so that none replaces
// another and every operation that asks gets its own answer.
import type { ConflictChoice } from "./moves";
import { Observable } from "./observable";

export interface ConflictQuestion {
  kind: "conflict";
  /** The element id of the question's dialog, by the operation that asks it. */
  dialogId: string;
  fileName: string;
  destinationName?: string;
  message?: string;
}

export interface FailureNotice {
  kind: "failure";
  title: string;
  message: string;
}

export interface Confirmation {
  kind: "confirm";
  title: string;
  text: string;
}

export type Question = ConflictQuestion | FailureNotice | Confirmation;

/** A question waiting in the queue, with the answer that settles it and takes it out. */
export type PendingQuestion =
  | (ConflictQuestion & { id: number; answer: (choice: ConflictChoice) => void })
  | (FailureNotice & { id: number; answer: () => void })
  | (Confirmation & { id: number; answer: (yes: boolean) => void });

export interface Questions {
  askConflict: (question: Omit<ConflictQuestion, "kind">) => Promise<ConflictChoice>;
  /** Settles when the user has closed the message. */
  tellFailure: (notice: Omit<FailureNotice, "kind">) => Promise<void>;
  confirm: (question: Omit<Confirmation, "kind">) => Promise<boolean>;
}

export interface QuestionQueueState {
  /** Oldest first: the first is the one shown. */
  readonly pending: readonly PendingQuestion[];
}

export class QuestionQueue extends Observable<QuestionQueueState> implements Questions {
  private nextId = 1;

  constructor() {
    super({ pending: [] });
  }

  /** Queues a question; its answer takes it out (a second answer to it does nothing). */
  private ask<T>(build: (id: number, settle: (value: T) => void) => PendingQuestion): Promise<T> {
    const id = this.nextId;
    this.nextId += 1;
    return new Promise<T>((resolve) => {
      const settle = (value: T) => {
        const { pending } = this.getSnapshot();
        if (!pending.some((question) => question.id === id)) return;
        this.update({ pending: pending.filter((question) => question.id !== id) });
        resolve(value);
      };
      this.update({ pending: [...this.getSnapshot().pending, build(id, settle)] });
    });
  }

  readonly askConflict = (question: Omit<ConflictQuestion, "kind">): Promise<ConflictChoice> =>
    this.ask<ConflictChoice>((id, answer) => ({ ...question, kind: "conflict", id, answer }));

  readonly tellFailure = (notice: Omit<FailureNotice, "kind">): Promise<void> =>
    this.ask<undefined>((id, settle) => ({
      ...notice,
      kind: "failure",
      id,
      answer: () => {
        settle(undefined);
      },
    }));

  readonly confirm = (question: Omit<Confirmation, "kind">): Promise<boolean> =>
    this.ask<boolean>((id, answer) => ({ ...question, kind: "confirm", id, answer }));
}

/**
 * Where nobody can be asked (outside the page's provider): each question is answered at once as
 * its dialog's dismissal would answer it, after `warn`.
 */
export function unaskedQuestions(warn: (what: string) => void): Questions {
  return {
    askConflict: () => {
      warn("askConflict");
      return Promise.resolve("cancel");
    },
    tellFailure: () => {
      warn("tellFailure");
      return Promise.resolve();
    },
    confirm: () => {
      warn("confirm");
      return Promise.resolve(false);
    },
  };
}
