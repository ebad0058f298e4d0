export * from "./SelectionBar";
