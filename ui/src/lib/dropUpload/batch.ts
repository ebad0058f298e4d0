// One drop's batch, uploaded one file at a time through the host: the destination checked,
// the dropped folders planned, each file sent with its conflict question and its retry into a
// folder found again, and the summary. The host, Graph and the user are reached through
// `DropDeps`, so this runs without either in tests.
import { hostUploadSaysNameTaken, hostUploadSaysNotFound } from "../errors";
import { asRecord, text } from "../json";
import type { ConflictChoice } from "../moves";
import {
  fileNameOf,
  largeFolderQuestion,
  planTree,
  readLocalTree,
  withServiceName,
  type DropUploadItem,
} from "./folderPlan";
import type { RefusedPath } from "./payload";
import {
  cleanErrorText,
  dropSummary,
  problemsText,
  type DropCounts,
  type DropProblem,
} from "./summary";

export interface DropUploadArgs {
  token: string;
  filePath: string;
  driveId: string;
  parentId: string;
  batchId: string;
  totalFiles: number;
  fileIndex: number;
  conflictBehavior: "fail" | "replace" | "rename";
  targetName?: string;
}

export interface DropDeps {
  acquireToken: () => Promise<string>;
  listLocalFolderTree: (path: string) => Promise<unknown>;
  uploadFile: (args: DropUploadArgs) => Promise<unknown>;
  getItem: (driveId: string, itemId: string) => Promise<unknown>;
  getFolderByPath: (driveId: string, path: string) => Promise<{ id: string }>;
  ensureFolder: (driveId: string, parentId: string, name: string) => Promise<{ id: string }>;
  confirm: (question: string) => Promise<boolean>;
  askConflict: (
    fileName: string,
    destinationName: string,
    message: string,
  ) => Promise<ConflictChoice>;
  notify: (title: string, text: string, kind: "info" | "success" | "warning" | "error") => void;
  /** The panel is shown for this batch with its file count; null clears it. */
  startPanel: (batchId: string | null, totalFiles: number) => void;
  refreshAll: () => void;
  newBatchId: () => string;
}

export interface DropBatch {
  paths: readonly string[];
  driveId: string;
  destinationId: string;
  destinationName: string;
  /** The destination's path below the library root, when known. */
  destinationPath: string | null;
  /** Entries the host refused to grant: nothing is sent of them, and the summary names them. */
  refused?: readonly RefusedPath[];
}

const GONE_TITLE = "Pasta de destino não encontrada";

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : "";
}

async function destinationExists(deps: DropDeps, batch: DropBatch): Promise<boolean> {
  if (batch.destinationId === "root") return true;
  try {
    const item = asRecord(await deps.getItem(batch.driveId, batch.destinationId));
    if (text(item.id) && item.folder !== undefined && item.folder !== null) return true;
  } catch {
    // Looked up by path below.
  }
  if (batch.destinationPath === null) return false;
  try {
    return (await deps.getFolderByPath(batch.driveId, batch.destinationPath)).id !== "";
  } catch {
    return false;
  }
}

/** One drop's batch, from the destination check to the summary; `refreshAll` runs at the end in every case. */
export async function runDropBatch(deps: DropDeps, batch: DropBatch): Promise<void> {
  try {
    await runBatchSteps(deps, batch);
  } catch (error) {
    const message = messageOf(error);
    deps.notify(
      "Erro no upload",
      message === "" ? "Falha ao enviar um ou mais arquivos do drop." : message,
      "error",
    );
  } finally {
    deps.refreshAll();
  }
}

async function runBatchSteps(deps: DropDeps, batch: DropBatch): Promise<void> {
  const batchId = deps.newBatchId();
  if (!(await destinationExists(deps, batch))) {
    deps.notify(
      GONE_TITLE,
      "A pasta onde você soltou não existe mais no SharePoint. Nada foi enviado — a lista foi atualizada, tente de novo.",
      "error",
    );
    return;
  }
  const plan = await planQueue(deps, batch);
  if (plan.queue.length === 0) {
    reportNothingSent(deps, batch, plan);
    return;
  }

  deps.startPanel(batchId, plan.queue.length);
  const { problems } = plan;
  const counts: DropCounts = { sent: 0, cancelled: 0, errors: problems.length };
  let destinationMissing = false;
  for (const [index, item] of plan.queue.entries()) {
    const fileName = item.targetName ?? fileNameOf(item.filePath);
    const place = { batchId, fileIndex: index, totalFiles: plan.queue.length };
    const outcome = await uploadItem(deps, batch, item, fileName, place);
    if (outcome.kind === "sent") counts.sent += 1;
    else if (outcome.kind === "cancelled") counts.cancelled += 1;
    else {
      counts.errors += 1;
      if (outcome.destinationGone) destinationMissing = true;
      problems.push({ fileName, message: outcome.message });
    }
  }

  const summary = dropSummary(counts);
  deps.notify(summary.title, summary.text, summary.kind);
  if (plan.renamed > 0) notifyRenamed(deps, plan.renamed);
  if (destinationMissing) {
    deps.notify(
      GONE_TITLE,
      "A pasta onde você soltou não existe mais no SharePoint. Nada foi enviado. A lista foi atualizada, tente de novo.",
      "warning",
    );
  }
  if (problems.length > 0) deps.notify("Falha em alguns arquivos", problemsText(problems), "error");
}

interface QueuePlan {
  queue: DropUploadItem[];
  /** The refused entries first, then what the folders' listing and making met. */
  problems: DropProblem[];
  /** The names changed for the service, of folders and files. */
  renamed: number;
}

/**
 * The files to send, in the drop's order: a path the host cannot list as a folder is a file of
 * the destination; a folder is asked about when large, and its tree is made in the drive.
 */
async function planQueue(deps: DropDeps, batch: DropBatch): Promise<QueuePlan> {
  const problems: DropProblem[] = (batch.refused ?? []).map(({ path, reason }) => ({
    fileName: path,
    message: reason,
  }));
  const queue: DropUploadItem[] = [];
  let renamed = 0;
  // Every path's tree is asked for at once, so the host reads them side by side; they are still
  // taken in the drop's order, each folder's question and folders before the next path's.
  const listed = batch.paths.map((path) =>
    deps.listLocalFolderTree(path).then(
      (value) => readLocalTree(value),
      () => null,
    ),
  );
  for (const [at, path] of batch.paths.entries()) {
    const tree = await listed[at];
    if (tree === null || tree === undefined) {
      queue.push(withServiceName({ filePath: path, parentId: batch.destinationId }));
      continue;
    }
    const question = largeFolderQuestion(tree);
    if (question !== null && !(await deps.confirm(question))) continue;
    if (tree.skipped.length > 0) {
      problems.push({
        fileName: tree.rootName,
        message: `${String(tree.skipped.length)} item(ns) ignorado(s) por falta de permissão ou por serem atalhos.`,
      });
    }
    try {
      const planned = await planTree(tree, batch.destinationId, (parentId, name) =>
        deps.ensureFolder(batch.driveId, parentId, name),
      );
      queue.push(...planned.items);
      renamed += planned.renamed;
    } catch (error) {
      problems.push({ fileName: tree.rootName, message: messageOf(error) });
    }
  }
  renamed += queue.filter((item) => item.targetName !== undefined).length;
  return { queue, problems, renamed };
}

/** The end of a batch with no file to send: why, and the names changed of folders made. */
function reportNothingSent(deps: DropDeps, batch: DropBatch, plan: QueuePlan): void {
  deps.startPanel(null, 0);
  const first = plan.problems[0];
  if ((batch.refused ?? []).length > 0) {
    deps.notify("Nada foi enviado", problemsText(plan.problems), "error");
  } else if (first !== undefined) {
    deps.notify("Não foi possível enviar a pasta", first.message, "error");
  }
  if (plan.renamed > 0) notifyRenamed(deps, plan.renamed);
}

function notifyRenamed(deps: DropDeps, count: number): void {
  deps.notify(
    "Nome ajustado",
    `${String(count)} arquivo(s) tiveram caracteres inválidos substituídos por "_".`,
    "info",
  );
}

type ItemOutcome =
  | { kind: "sent" }
  | { kind: "cancelled" }
  | { kind: "failed"; message: string; destinationGone: boolean };

const SENT: ItemOutcome = { kind: "sent" };

function failed(message: string, destinationGone = false): ItemOutcome {
  return { kind: "failed", message, destinationGone };
}

type Send = (
  parentId: string,
  conflictBehavior: DropUploadArgs["conflictBehavior"],
) => Promise<void>;

/**
 * One file, sent refusing a name taken; a folder gone is looked up again by its path, a name taken
 * is settled as the user answers.
 */
async function uploadItem(
  deps: DropDeps,
  batch: DropBatch,
  item: DropUploadItem,
  fileName: string,
  place: Pick<DropUploadArgs, "batchId" | "fileIndex" | "totalFiles">,
): Promise<ItemOutcome> {
  const send: Send = async (parentId, conflictBehavior) => {
    // The held token while it lasts, a fresh one after: a long batch outlives one token.
    const token = await deps.acquireToken();
    const args: DropUploadArgs = {
      token,
      filePath: item.filePath,
      driveId: batch.driveId,
      parentId,
      ...place,
      conflictBehavior,
    };
    if (item.targetName !== undefined) args.targetName = item.targetName;
    await deps.uploadFile(args);
  };
  try {
    await send(item.parentId, "fail");
    return SENT;
  } catch (error) {
    const message = messageOf(error);
    if (hostUploadSaysNotFound(message)) {
      if (await retryAtFreshDestination(deps, batch, item, send)) return SENT;
      return failed(
        "A pasta de destino não existe mais no SharePoint. Nada foi enviado. Atualize a lista e tente de novo.",
        true,
      );
    }
    if (!hostUploadSaysNameTaken(message)) return failed(cleanErrorText(message));
    const choice = await deps.askConflict(fileName, batch.destinationName, message);
    if (choice === "cancel") return { kind: "cancelled" };
    try {
      await send(item.parentId, choice === "overwrite" ? "replace" : "rename");
      return SENT;
    } catch (retryError) {
      return failed(cleanErrorText(messageOf(retryError)));
    }
  }
}

/** A file that went straight into the destination is sent once more to the folder now at its path. */
async function retryAtFreshDestination(
  deps: DropDeps,
  batch: DropBatch,
  item: DropUploadItem,
  send: Send,
): Promise<boolean> {
  if (item.parentId !== batch.destinationId || batch.destinationPath === null) return false;
  try {
    const fresh = (await deps.getFolderByPath(batch.driveId, batch.destinationPath)).id;
    if (fresh === "" || fresh === item.parentId) return false;
    await send(fresh, "fail");
    return true;
  } catch {
    return false;
  }
}
