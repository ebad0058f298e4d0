export { ReloadNotice } from "./ReloadNotice";
export { ToastHost } from "./ToastHost";
