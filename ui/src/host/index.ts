// The one way the page reaches the desktop host. Nothing outside this folder
// touches the bridge globals; everything else imports from here.
export { HostError, OutsideHostError } from "./protocol";
export type { CallArgs, CallKind, HostEvent, HostInfo } from "./protocol";
export type * from "./commands";
export {
  commandCaller,
  currentWindowLabel,
  hostInfo,
  invoke,
  isInsideHost,
  listen,
  type EventHandler,
  type ListenOptions,
  type Unlisten,
} from "./transport";
export {
  app,
  appWindow,
  clipboard,
  dialog,
  fs,
  paths,
  shellOpen,
  updater,
  UPDATER_STATUS_EVENT,
  type UpdaterStatus,
  type UpdaterStatusPayload,
} from "./shell";
export { hostFetch, type HostFetchInit, type HostResponse } from "./http";
export { PAGE_RELOADED_PARAM, takePageReloadedAfterFailure } from "./pageLoad";
