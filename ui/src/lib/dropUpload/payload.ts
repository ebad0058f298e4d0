// What the host's drop event brings: the dropped paths, where they were dropped, and the
// entries its grant rules refused.
import { asRecord, isText } from "../json";

export interface DropPoint {
  x: number;
  y: number;
}

/** An entry of a drop or a pasted list that the host did not grant, and why. */
export interface RefusedPath {
  path: string;
  reason: string;
}

export interface DropPayload {
  paths: string[];
  position: DropPoint | null;
  /** What the host's grant rules refused of the drop, named for the summary. */
  refused: RefusedPath[];
}

/** The drop event's payload: {paths, position}, a bare list of paths, or a position as x and y. */
export function readDropPayload(value: unknown): DropPayload {
  if (Array.isArray(value)) return { paths: value.filter(isText), position: null, refused: [] };
  const record = asRecord(value);
  const paths = Array.isArray(record.paths) ? record.paths.filter(isText) : [];
  return {
    paths,
    position: pointOf(record.position) ?? pointOf(record),
    refused: readRefusedPaths(record.refused),
  };
}

/** The host's list of refused entries, [{path, reason}…]; anything else reads as none. */
export function readRefusedPaths(value: unknown): RefusedPath[] {
  if (!Array.isArray(value)) return [];
  const out: RefusedPath[] = [];
  for (const entry of value) {
    const { path, reason } = asRecord(entry);
    if (typeof path === "string" && typeof reason === "string") out.push({ path, reason });
  }
  return out;
}

function pointOf(value: unknown): DropPoint | null {
  const { x, y } = asRecord(value);
  return typeof x === "number" && typeof y === "number" && Number.isFinite(x) && Number.isFinite(y)
    ? { x, y }
    : null;
}
