export { ShareDialog, type ShareDialogProps } from "./ShareDialog";
export { useSharing, type Sharing } from "./useSharing";
