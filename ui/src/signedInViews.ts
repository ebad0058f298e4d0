// The views of a signed-in window with a library open, and the settings panel: loaded when a
// screen first shows them, so a window that never does (the hidden save window, the sign-in
// screen) neither loads nor keeps their code.
export { UpdateDialog } from "./dialogs/UpdateDialog";
export { WhatsNewDialog } from "./dialogs/WhatsNewDialog";
export { FavoritesPanel } from "./views/favorites";
export { HeaderBar } from "./views/header";
export { LibraryBrowser } from "./views/browser";
export { LibrarySidebar } from "./views/sidebar";
export { RecycleBinView } from "./views/recycle";
export { SettingsPanel } from "./views/settings";
// The page's own styles come after every view's: the page has one style sheet (see
// vite.config.ts), in the order of the chunks, and this chunk is the last.
import "./index.css";
