// The Office save dialog of the "office-save" window. A later change lets the
// user pick the library, folder and name and answers the host; the root
// already holds the request and hands over the libraries.
import type { DriveSummary } from "../lib/graph";
import { asRecord, finiteNumber, text } from "../lib/json";

/** The payload of "office://save-request". */
export interface OfficeSaveRequest {
  id: number;
  app?: string;
  fileName?: string;
  fullName?: string;
}

export const OFFICE_SAVE_REQUEST_EVENT = "office://save-request";

/** The request in an event's payload; without a numeric id there is nothing to answer. */
export function readOfficeSaveRequest(payload: unknown): OfficeSaveRequest | null {
  const record = asRecord(payload);
  const id = finiteNumber(record.id);
  if (id === undefined) return null;
  const request: OfficeSaveRequest = { id };
  for (const key of ["app", "fileName", "fullName"] as const) {
    const value = text(record[key]);
    if (value !== undefined) request[key] = value;
  }
  return request;
}

export interface OfficeSaveDialogProps {
  request: OfficeSaveRequest | null;
  libraries: readonly DriveSummary[];
  onDone: () => void;
}

export function OfficeSaveDialog({ request, libraries }: OfficeSaveDialogProps) {
  if (request === null) return null;
  return (
    <section
      className="office-save-dialog"
      aria-label="Salvar no Brivanta"
      data-request-id={request.id}
      data-libraries={libraries.length}
    >
      <h2>Salvar no Brivanta</h2>
      {request.fileName !== undefined && <p>{request.fileName}</p>}
    </section>
  );
}
