// The texts of the version history that depend on what Graph answered.
import { GraphApiError } from "./graph";

const OFFICE_EXTENSIONS = new Set(
  (
    "doc docx docm dot dotx dotm rtf xls xlsx xlsm xlsb xlt xltx xltm xlam csv " +
    "ppt pptx pptm pot potx potm pps ppsx ppsm"
  ).split(" "),
);

/** Office documents are seen through the item's Graph preview, not their stored bytes. */
export function isOfficeExtension(extension: string): boolean {
  return OFFICE_EXTENSIONS.has(extension.toLowerCase());
}

/** Why a restore failed, by the failure's HTTP status. */
export function restoreFailureReason(error: unknown, versionId: string): string {
  const status = error instanceof GraphApiError ? error.status : undefined;
  switch (status) {
    case 409:
      return `Conflito ao criar a cópia da versão ${versionId}. Já existe um arquivo com esse nome.`;
    case 403:
      return `Sem permissão para restaurar a versão ${versionId} como novo arquivo.`;
    case 404:
      return `Não foi possível localizar a versão ${versionId} (item ou versão não encontrada).`;
  }
  const message = error instanceof Error ? error.message : "";
  return message !== ""
    ? message
    : `Não foi possível restaurar a versão ${versionId} como novo arquivo.`;
}

export function restoredText(method: "upload" | "copy", versionId: string, name: string): string {
  return method === "copy"
    ? `Versão ${versionId}: cópia criada como "${name}" (pode levar alguns segundos para aparecer na pasta)`
    : `Versão ${versionId}: criado novo arquivo "${name}"`;
}
