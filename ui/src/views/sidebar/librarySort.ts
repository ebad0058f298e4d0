// The sidebar heading's suffix and tooltip for each library order.
import type { LibrarySort } from "../../lib/sites";

export const SORT_SUFFIX: Record<LibrarySort, string> = { none: "", asc: "A–Z", desc: "Z–A" };

export const SORT_TOOLTIP: Record<LibrarySort, string> = {
  none: "Clique para ordenar A–Z",
  asc: "Ordenado A–Z (clique para Z–A)",
  desc: "Ordenado Z–A (clique para padrão)",
};
