export { LibraryBrowser, type FolderRef } from "./LibraryBrowser";
