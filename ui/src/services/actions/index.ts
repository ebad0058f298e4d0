export { BrivantaActions, useActionDialogs, useBrivantaActions } from "./BrivantaActions";
export type {
  ActionDialogState,
  BrivantaActionTable,
  CreateFolderRequest,
  DocumentDialogRequest,
  DocumentTarget,
  MoveDialogRequest,
  UploadRequest,
} from "./table";
