// The dialogs the action table waits on (move, rename and delete of one document, an upload's
// name conflict and failure), drawn from the state it exposes. Drawn once, above the views.
import { UPLOAD_CONFLICT_DIALOG_ID } from "../lib/dialogIds";
import { useActionDialogs } from "../services/actions";
import {
  ConflictDialog,
  DeleteDialog,
  MoveToDialog,
  RAISED_DIALOG_CLASS,
  RenameDialog,
  UploadErrorDialog,
} from "./items";

export function ActionDialogs() {
  const { moving, renaming, deleting, conflict, uploadError } = useActionDialogs();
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
      <ConflictDialog
        isOpen={conflict !== null}
        fileName={conflict?.fileName ?? ""}
        {...(conflict?.destinationName === undefined
          ? {}
          : { destinationName: conflict.destinationName })}
        {...(conflict?.message === undefined ? {} : { message: conflict.message })}
        dialogId={UPLOAD_CONFLICT_DIALOG_ID}
        contentClassName={RAISED_DIALOG_CLASS}
        onChoose={(choice) => {
          conflict?.answer(choice);
        }}
      />
      <UploadErrorDialog
        isOpen={uploadError !== null}
        title={uploadError?.title ?? "Erro no upload"}
        message={uploadError?.message ?? ""}
        onClose={() => {
          uploadError?.close();
        }}
      />
    </>
  );
}
