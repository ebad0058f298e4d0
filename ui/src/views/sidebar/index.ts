export { LibrarySidebar } from "./LibrarySidebar";
