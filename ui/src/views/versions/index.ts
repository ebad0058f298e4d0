export { VersionHistoryDialog, type VersionHistoryDialogProps } from "./VersionHistoryDialog";
