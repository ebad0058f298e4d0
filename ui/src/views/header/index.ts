export { HeaderBar } from "./HeaderBar";
