// The dialogs the action table waits on (move, rename and delete of one document) and the
// page's questions (a name conflict, an upload failure, a large folder to confirm), drawn from
// the state the services expose. Drawn once, above the views. Of the questions only the first
// waiting shows; the next one shows when it is answered, each in a dialog of its own.
import type { PendingQuestion } from "../lib/questions";
import { useActionDialogs } from "../services/actions";
import { usePendingQuestions } from "../services/questions";
import {
  ConfirmDialog,
  ConflictDialog,
  DeleteDialog,
  MoveToDialog,
  RAISED_DIALOG_CLASS,
  RenameDialog,
  UploadErrorDialog,
} from "./items";

/** A question may come while another dialog is open: it shows above it. */
function QuestionDialog({ question }: { question: PendingQuestion }) {
  switch (question.kind) {
    case "conflict":
      return (
        <ConflictDialog
          isOpen
          fileName={question.fileName}
          {...(question.destinationName === undefined
            ? {}
            : { destinationName: question.destinationName })}
          {...(question.message === undefined ? {} : { message: question.message })}
          dialogId={question.dialogId}
          contentClassName={RAISED_DIALOG_CLASS}
          onChoose={question.answer}
        />
      );
    case "failure":
      return (
        <UploadErrorDialog
          isOpen
          title={question.title}
          message={question.message}
          contentClassName={RAISED_DIALOG_CLASS}
          onClose={question.answer}
        />
      );
    case "confirm":
      return (
        <ConfirmDialog
          isOpen
          title={question.title}
          text={question.text}
          contentClassName={RAISED_DIALOG_CLASS}
          onAnswer={question.answer}
        />
      );
  }
}

export function ActionDialogs() {
  const { moving, renaming, deleting } = useActionDialogs();
  const first = usePendingQuestions()[0];
  return (
    <>
      {moving !== null && (
        <MoveToDialog
          isOpen
          onClose={moving.close}
          sourceItem={moving.document}
          currentDriveId={moving.document.driveId}
          onSuccess={moving.moved}
        />
      )}
      {renaming !== null && (
        <RenameDialog isOpen onClose={renaming.close} document={renaming.document} />
      )}
      {deleting !== null && (
        <DeleteDialog isOpen onClose={deleting.close} document={deleting.document} />
      )}
      {first !== undefined && <QuestionDialog key={first.id} question={first} />}
    </>
  );
}
