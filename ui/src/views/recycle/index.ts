export { RecycleBinView } from "./RecycleBinView";
