// Installing an update: the updater's install call returns at once and its
// progress arrives as status events; the install is over at "DONE" or at a
// status that reports a failure.

export interface InstallStatus {
  status: string;
  error?: string;
}

export type StatusSubscribe = (handler: (status: InstallStatus) => void) => () => void;

export class InstallError extends Error {}

export function installUntilDone(
  subscribe: StatusSubscribe,
  install: () => Promise<unknown>,
  upToDateText: string,
): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    let settled = false;
    const finish = (error?: Error) => {
      if (settled) return;
      settled = true;
      stop();
      if (error === undefined) resolve();
      else reject(error);
    };
    const stop = subscribe(({ status, error }) => {
      if (status === "DONE") finish();
      else if (error !== undefined && error !== "") finish(new InstallError(error));
      else if (status === "ERROR") finish(new InstallError(""));
      // Nothing was installed: end the wait instead of spinning forever.
      else if (status === "UPTODATE") finish(new InstallError(upToDateText));
    });
    install().catch((error: unknown) => {
      finish(error instanceof Error ? error : new InstallError(String(error)));
    });
  });
}
