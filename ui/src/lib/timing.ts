// Waiting helpers built on the global timers, so tests can drive them with
// fake timers.

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * Settles with the promise, or fails with "Timeout ({name}) after {ms}ms" when
 * the limit passes first. The work behind the promise is not stopped.
 */
export function withTimeout<T>(promise: Promise<T>, name: string, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      reject(new Error(`Timeout (${name}) after ${ms}ms`));
    }, ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error instanceof Error ? error : new Error(String(error)));
      },
    );
  });
}
