export { OfficeSaveDialog, type OfficeSaveDialogProps } from "./OfficeSaveDialog";
export { OFFICE_SAVE_REQUEST_EVENT, readOfficeSaveRequest, type OfficeSaveRequest } from "./rules";
