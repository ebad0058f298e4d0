export { FavoritesPanel } from "./FavoritesPanel";
