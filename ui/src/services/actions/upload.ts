// Uploading files from the page into a library folder, one at a time: names cleaned for the
// service, a name taken asked about in the page's queue, other failures told in the upload
// error dialog, and the summary. The same call repeated while one runs is dropped.
import {
  cleanUploadName,
  uploadKey,
  uploadSummary,
  type UploadCounts,
} from "../../lib/documentRules";
import { UPLOAD_CONFLICT_DIALOG_ID } from "../../lib/dialogIds";
import { isUploadNameConflict } from "../../lib/errors";
import type { GraphClient, UploadedItem, UploadFile } from "../../lib/graph";
import type { Questions } from "../../lib/questions";
import { errorText } from "../../lib/text";
import { PREFIX, type Notify, type UploadRequest } from "./table";

function failureText(error: unknown): string {
  if (error instanceof Error && error.message !== "") return error.message;
  const shown = error === undefined || error === null ? "" : errorText(error);
  return shown === "" ? "Erro desconhecido" : shown;
}

/** A copy under the clean name, keeping type and modification time. */
function renamedFile(file: UploadFile, name: string): UploadFile {
  const lastModified = (file as Partial<File>).lastModified ?? Date.now();
  return new File([file], name, { type: file.type, lastModified });
}

function focusConflictDialog(): void {
  const element = document.getElementById(UPLOAD_CONFLICT_DIALOG_ID);
  if (element === null) return;
  element.scrollIntoView({ block: "center" });
  element.querySelector<HTMLButtonElement>("button")?.focus();
}

export function uploadAction(
  graph: GraphClient,
  addNotification: Notify,
  questions: Questions,
  /** The keys of the uploads running, kept for the table's life. */
  inFlight: Set<string>,
): (request: UploadRequest) => Promise<UploadedItem[]> {
  const showUploadError = (title: string, message: string) =>
    questions.tellFailure({ title, message });

  return async (request) => {
    const { library, files, targetFolderName } = request;
    const target = request.targetFolderId ?? "root";
    const key = uploadKey(library.id, target, files);
    const made: UploadedItem[] = [];
    if (inFlight.has(key)) {
      console.warn(`${PREFIX}upload dedup: ignoring duplicate call`, {
        libraryId: library.id,
        targetFolderId: target,
        files: files.length,
      });
      return made;
    }
    inFlight.add(key);
    const named = targetFolderName !== undefined && targetFolderName !== "";
    try {
      if (request.suppressStartNotification !== true) {
        const where = named ? ` para "${targetFolderName}"` : "";
        addNotification(
          "Upload iniciado",
          `Enviando ${String(files.length)} arquivo(s)${where}...`,
          "info",
        );
      }
      const counts: UploadCounts = {
        sent: 0,
        notSent: 0,
        cancelled: 0,
        duplicates: 0,
        errors: 0,
      };
      let renamed = 0;
      const failed = async (title: string, error: unknown) => {
        await showUploadError(title, failureText(error));
        counts.errors += 1;
        counts.notSent += 1;
      };
      for (const original of files) {
        const clean = cleanUploadName(original.name);
        let file = original;
        if (clean !== original.name) {
          file = renamedFile(original, clean);
          renamed += 1;
        }
        try {
          made.push(
            ...(await graph.uploadFiles(library.id, target, [file], {
              conflictBehavior: "fail",
            })),
          );
          counts.sent += 1;
        } catch (error) {
          if (!isUploadNameConflict(error)) {
            await failed(`Falha ao enviar "${file.name}"`, error);
            continue;
          }
          counts.duplicates += 1;
          const where = named ? ` em "${targetFolderName}"` : "";
          addNotification(
            "Duplicado detectado",
            `O arquivo "${file.name}" já existe${where}.`,
            "warning",
            { label: "Ver opções", onClick: focusConflictDialog },
          );
          const choice = await questions.askConflict({
            dialogId: UPLOAD_CONFLICT_DIALOG_ID,
            fileName: file.name,
            ...(named ? { destinationName: targetFolderName } : {}),
            message: failureText(error),
          });
          if (choice === "cancel") {
            counts.notSent += 1;
            counts.cancelled += 1;
            continue;
          }
          try {
            made.push(
              ...(await graph.uploadFiles(library.id, target, [file], {
                conflictBehavior: choice === "overwrite" ? "replace" : "rename",
              })),
            );
            counts.sent += 1;
          } catch (retryError) {
            await failed("Erro no upload", retryError);
          }
        }
      }
      if (renamed > 0) {
        addNotification(
          "Nome ajustado",
          `${String(renamed)} arquivo(s) tiveram caracteres inválidos substituídos por "_".`,
          "info",
        );
      }
      const summary = uploadSummary(counts);
      addNotification(summary.title, summary.text, summary.kind);
    } catch (error) {
      await showUploadError(
        "Erro no upload",
        error instanceof Error && error.message !== ""
          ? error.message
          : "Falha ao enviar arquivos.",
      );
    } finally {
      inFlight.delete(key);
    }
    return made;
  };
}
