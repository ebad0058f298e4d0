// The search scopes and file-type filters the header offers, with their labels.

export const DEFAULT_SCOPE = "current";
export const DEFAULT_FILTER = "all";

export const SEARCH_SCOPES: readonly { value: string; label: string }[] = [
  { value: "current", label: "Pasta Atual" },
  { value: "subfolders", label: "Pasta + sub" },
  { value: "library", label: "Tudo" },
];

export const FILE_TYPE_FILTERS: readonly { value: string; label: string }[] = [
  { value: "all", label: "Todos" },
  { value: "folder", label: "Pastas" },
  { value: "word", label: "Word" },
  { value: "excel", label: "Excel" },
  { value: "ppt", label: "PowerPoint" },
  { value: "pdf", label: "PDF" },
  { value: "image", label: "Imagens" },
  { value: "video", label: "Vídeos" },
  { value: "email", label: "E-mails" },
  { value: "zip", label: "Zip" },
];

/** Whether the search is narrowed or widened beyond its defaults. */
export function filtersChanged(scope: string, type: string): boolean {
  return scope !== DEFAULT_SCOPE || type !== DEFAULT_FILTER;
}
