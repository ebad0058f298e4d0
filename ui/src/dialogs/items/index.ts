export * from "./ConfirmDialog";
export * from "./ConflictDialog";
export * from "./DeleteDialog";
export * from "./MoveToDialog";
export * from "./RenameDialog";
export * from "./UploadErrorDialog";
export type { ConflictChoice } from "../../lib/moves";
