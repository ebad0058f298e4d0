// The element ids of the name-conflict questions, one per question: a notification's action and
// the tests find a question by its id.

/** The action table's uploads ("Arquivo já existe" of a web upload); the question's default. */
export const UPLOAD_CONFLICT_DIALOG_ID = "brivanta-upload-conflict-dialog";

/** The Move-to dialog's question. */
export const MOVE_CONFLICT_DIALOG_ID = "brivanta-move-conflict-dialog";

/** The library browser's own question: files dropped from the desktop and entries dragged. */
export const NATIVE_UPLOAD_CONFLICT_DIALOG_ID = "brivanta-native-upload-conflict-dialog";
