// What the Office save window asks of the host: the answer to the add-in's
// request, and the operations on its own frameless window.
import { appWindow, invoke, type Monitor, type Position, type Size } from "../host";
import type { CommandResult, OfficeSaveAction } from "../host";

export type { Monitor, Position, Size };

export interface OfficeSaveAnswer {
  id: number;
  action: OfficeSaveAction;
  /** The chosen library's drive id. */
  slug: string | null;
  /** "/"-separated below the library root, "" at the root. */
  folder: string | null;
  fileName: string | null;
}

/** The newest request that still waits for its answer (the event's payload), or null. */
export function pendingOfficeSave(): Promise<CommandResult<"office_save_pending">> {
  return invoke("office_save_pending");
}

export async function answerOfficeSave(answer: OfficeSaveAnswer): Promise<void> {
  await invoke("office_save_result", { ...answer });
}

/** The calling window; positions and sizes in physical pixels. */
export const officeSaveWindow = {
  hide: async (): Promise<void> => {
    await appWindow.hide();
  },
  startDragging: async (): Promise<void> => {
    await appWindow.startDragging();
  },
  outerPosition: (): Promise<Position | null> => appWindow.outerPosition(),
  outerSize: (): Promise<Size | null> => appWindow.outerSize(),
  currentMonitor: (): Promise<Monitor | null> => appWindow.currentMonitor(),
  setPosition: async (position: Position): Promise<void> => {
    await appWindow.setPhysicalPosition(position);
  },
  setSize: async (size: Size): Promise<void> => {
    await appWindow.setPhysicalSize(size);
  },
};
