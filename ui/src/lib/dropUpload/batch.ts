// Files and folders dropped from the desktop onto the browser, uploaded one at a
// time through the host: which paths count, the repeat guard, the folder tree
// made in the drive first, the upload loop with its conflict question and its
// retry into a folder found again, and the texts of the summary and the
// progress panel. The host, Graph and the user are reached through `DropDeps`,
// so this runs without either in tests.
import { cleanUploadName } from "./documentRules";
import { asRecord, text } from "./json";
import type { ConflictChoice } from "./moves";

export interface DropPoint {
  x: number;
  y: number;
}

/** An entry of a drop or a pasted list that the host did not grant, and why. */
export interface RefusedPath {
  path: string;
  reason: string;
}

export interface DropPayload {
  paths: string[];
  position: DropPoint | null;
  /** What the host's grant rules refused of the drop, named for the summary. */
  refused: RefusedPath[];
}

/** The drop event's payload: {paths, position}, a bare list of paths, or a position as x and y. */
export function readDropPayload(value: unknown): DropPayload {
  if (Array.isArray(value)) return { paths: value.filter(isText), position: null, refused: [] };
  const record = asRecord(value);
  const paths = Array.isArray(record.paths) ? record.paths.filter(isText) : [];
  return {
    paths,
    position: pointOf(record.position) ?? pointOf(record),
    refused: readRefusedPaths(record.refused),
  };
}

/** The host's list of refused entries, [{path, reason}…]; anything else reads as none. */
export function readRefusedPaths(value: unknown): RefusedPath[] {
  if (!Array.isArray(value)) return [];
  const out: RefusedPath[] = [];
  for (const entry of value) {
    const { path, reason } = asRecord(entry);
    if (typeof path === "string" && typeof reason === "string") out.push({ path, reason });
  }
  return out;
}

function isText(value: unknown): value is string {
  return typeof value === "string";
}

function pointOf(value: unknown): DropPoint | null {
  const { x, y } = asRecord(value);
  return typeof x === "number" && typeof y === "number" && Number.isFinite(x) && Number.isFinite(y)
    ? { x, y }
    : null;
}

const DRAG_CACHE = /[\\/]brivanta[\\/]drag-cache[\\/]/i;

/** The program's own drag-out copies: dropping them back does nothing. */
export function isDragCachePath(path: string): boolean {
  return DRAG_CACHE.test(path);
}

function samePathKey(path: string): string {
  return path.replaceAll("\\", "/").toLowerCase();
}

/** The dropped paths without drag-cache copies and without repeats (the first one stays). */
export function keptDropPaths(paths: readonly string[]): string[] {
  const seen = new Set<string>();
  const kept: string[] = [];
  for (const path of paths) {
    if (isDragCachePath(path)) continue;
    const key = samePathKey(path);
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(path);
  }
  return kept;
}

export const REPEAT_WINDOW_MS = 10_000;

export function dropSetKey(paths: readonly string[]): string {
  return paths.map(samePathKey).sort().join("||");
}

/**
 * The repeat guard: false when the same set was accepted less than 10 s ago; otherwise the set
 * is recorded as accepted now. Entries older than the window are purged first.
 */
export function acceptDropSet(recent: Map<string, number>, key: string, now: number): boolean {
  for (const [seen, at] of recent) if (now - at >= REPEAT_WINDOW_MS) recent.delete(seen);
  const last = recent.get(key);
  if (last !== undefined && now - last < REPEAT_WINDOW_MS) return false;
  recent.set(key, now);
  return true;
}

// ---- the folder tree ---------------------------------------------------------

export interface LocalTreeFile {
  relativePath: string;
  absolutePath: string;
}

export interface LocalTree {
  rootName: string;
  dirs: readonly string[];
  files: readonly LocalTreeFile[];
  totalFiles: number;
  totalBytes: number;
  skipped: readonly unknown[];
}

export function readLocalTree(value: unknown): LocalTree {
  const tree = asRecord(value);
  const strings = (list: unknown) => (Array.isArray(list) ? list.filter(isText) : []);
  const files = (Array.isArray(tree.files) ? tree.files : []).flatMap((entry: unknown) => {
    const file = asRecord(entry);
    const relativePath = text(file.relativePath);
    const absolutePath = text(file.absolutePath);
    return relativePath !== undefined && absolutePath !== undefined
      ? [{ relativePath, absolutePath }]
      : [];
  });
  return {
    rootName: text(tree.rootName) ?? "",
    dirs: strings(tree.dirs),
    files,
    totalFiles: typeof tree.totalFiles === "number" ? tree.totalFiles : files.length,
    totalBytes: typeof tree.totalBytes === "number" ? tree.totalBytes : 0,
    skipped: Array.isArray(tree.skipped) ? tree.skipped : [],
  };
}

export const LARGE_FOLDER_FILES = 500;

/** The question before a folder of more than 500 files, or null. */
export function largeFolderQuestion(tree: LocalTree): string | null {
  if (tree.totalFiles <= LARGE_FOLDER_FILES) return null;
  const megabytes = Math.round(tree.totalBytes / 1_048_576);
  return `A pasta "${tree.rootName}" tem ${String(tree.totalFiles)} arquivos (${String(megabytes)} MB).\n\nO envio pode demorar. Deseja continuar?`;
}

function parentOf(relativePath: string): string {
  const cut = relativePath.lastIndexOf("/");
  return cut < 0 ? "" : relativePath.slice(0, cut);
}

function lastSegment(path: string): string {
  const parts = path.split(/[\\/]/).filter((p) => p !== "");
  return parts[parts.length - 1] ?? "";
}

/** A name the service takes (the upload name rule), and whether it differs from the local one. */
export function serviceName(localName: string): { name: string; renamed: boolean } {
  const name = cleanUploadName(localName);
  return { name, renamed: name !== localName };
}

export interface DropUploadItem {
  filePath: string;
  parentId: string;
  /** The name in the library, when the local one holds characters the service refuses. */
  targetName?: string;
}

/**
 * Makes the dropped folder and every sub-folder in the drive, parents before children (a folder
 * whose parent has no id is skipped), and queues the files whose folder was made. Folder names
 * follow the upload name rule; `renamed` counts the names that changed.
 */
export async function planTree(
  tree: LocalTree,
  destinationId: string,
  ensureFolder: (parentId: string, name: string) => Promise<{ id: string }>,
): Promise<{ items: DropUploadItem[]; renamed: number }> {
  let renamed = 0;
  const made = async (parentId: string, localName: string) => {
    const clean = serviceName(localName);
    if (clean.renamed) renamed += 1;
    return (await ensureFolder(parentId, clean.name)).id;
  };
  const ids = new Map<string, string>([["", await made(destinationId, tree.rootName)]]);
  for (const dir of tree.dirs) {
    const parentId = ids.get(parentOf(dir));
    if (parentId === undefined || parentId === "") continue;
    ids.set(dir, await made(parentId, lastSegment(dir)));
  }
  const items: DropUploadItem[] = [];
  for (const file of tree.files) {
    const parentId = ids.get(parentOf(file.relativePath));
    if (parentId === undefined || parentId === "") continue;
    items.push(withServiceName({ filePath: file.absolutePath, parentId }));
  }
  return { items, renamed };
}

/** Names the item for the library when its local name holds characters the service refuses. */
export function withServiceName(item: DropUploadItem): DropUploadItem {
  const clean = serviceName(fileNameOf(item.filePath));
  return clean.renamed ? { ...item, targetName: clean.name } : item;
}

/** The last segment of a local path, or "arquivo". */
export function fileNameOf(path: string): string {
  return lastSegment(path) || "arquivo";
}

// ---- failures ------------------------------------------------------------------

export function isNotFoundText(message: string): boolean {
  const lower = message.toLowerCase();
  return [
    "itemnotfound",
    "not found",
    "[404",
    "404 not found",
    "the resource could not be found",
  ].some((t) => lower.includes(t));
}

export function isConflictText(message: string): boolean {
  const lower = message.toLowerCase();
  return [
    "alreadyexists",
    "namealreadyexists",
    "itemalreadyexists",
    "already exists",
    "já existe",
  ].some((t) => lower.includes(t));
}

/** The `error.message` or `message` of the JSON inside a host error text, else the text itself. */
export function cleanErrorText(message: string): string {
  const start = message.indexOf("{");
  if (start < 0) return message;
  try {
    const body = asRecord(JSON.parse(message.slice(start)));
    return text(asRecord(body.error).message) ?? text(body.message) ?? message;
  } catch {
    return message;
  }
}

export interface DropProblem {
  fileName: string;
  message: string;
}

/** "Falha em alguns arquivos": the first three problems, each squeezed and cut at 180 characters. */
export function problemsText(problems: readonly DropProblem[]): string {
  const shown = problems.slice(0, 3).map(({ fileName, message }) => {
    const squeezed = message.replace(/\s+/g, " ").trim();
    const cut = squeezed.length > 180 ? `${squeezed.slice(0, 177)}...` : squeezed;
    return `${fileName}: ${cut}`;
  });
  const rest = problems.length - shown.length;
  return shown.join(" | ") + (rest > 0 ? ` (+${String(rest)})` : "");
}

export interface DropCounts {
  sent: number;
  cancelled: number;
  errors: number;
}

export function dropSummary(counts: DropCounts): {
  title: string;
  text: string;
  kind: "success" | "warning";
} {
  const parts: string[] = [];
  if (counts.cancelled > 0) parts.push(`${String(counts.cancelled)} cancelado(s)`);
  if (counts.errors > 0) parts.push(`${String(counts.errors)} erro(s)`);
  const clean = parts.length === 0;
  return {
    title: clean ? "Upload concluído" : "Upload concluído com pendências",
    kind: clean ? "success" : "warning",
    text: `${String(counts.sent)} arquivo(s) enviado(s)${clean ? "" : ` (${parts.join(", ")})`}.`,
  };
}

// ---- the progress panel --------------------------------------------------------

export interface UploadProgressState {
  batchId: string;
  totalFiles: number;
  completedFiles: number;
  currentFileName: string;
  sentBytes: number;
  totalBytes: number;
  errorMessage: string;
}

/** The panel after one progress event: every number or text of the payload replaces its value. */
export function mergeProgress(
  state: UploadProgressState | null,
  payload: Record<string, unknown>,
  batchId: string,
): UploadProgressState {
  const base: UploadProgressState =
    state?.batchId === batchId
      ? state
      : {
          batchId,
          totalFiles: 0,
          completedFiles: 0,
          currentFileName: "",
          sentBytes: 0,
          totalBytes: 0,
          errorMessage: "",
        };
  const number = (value: unknown, fallback: number) =>
    typeof value === "number" && Number.isFinite(value) ? value : fallback;
  const words = (value: unknown, fallback: string) =>
    typeof value === "string" ? value : fallback;
  return {
    batchId,
    totalFiles: number(payload.totalFiles, base.totalFiles),
    completedFiles: number(payload.completedFiles, base.completedFiles),
    currentFileName: words(payload.fileName, base.currentFileName),
    sentBytes: number(payload.sentBytes, base.sentBytes),
    totalBytes: number(payload.totalBytes, base.totalBytes),
    errorMessage: words(payload.errorMessage, base.errorMessage),
  };
}

export function progressLine(state: UploadProgressState): string {
  const total = Math.max(1, state.totalFiles);
  const head =
    state.completedFiles >= state.totalFiles
      ? `Concluído ${String(state.completedFiles)}/${String(total)}`
      : `Enviando ${String(Math.min(state.totalFiles, state.completedFiles + 1))}/${String(total)}`;
  return state.currentFileName === "" ? head : `${head}: ${state.currentFileName}`;
}

/** The current file's share sent, 0..100, or null while its size is unknown (0). */
export function progressPercent(state: UploadProgressState): number | null {
  if (state.totalBytes <= 0) return null;
  return Math.min(100, Math.floor((100 * state.sentBytes) / state.totalBytes));
}

// ---- the batch -------------------------------------------------------------------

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

  const refused = batch.refused ?? [];
  const problems: DropProblem[] = refused.map(({ path, reason }) => ({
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

  if (queue.length === 0) {
    deps.startPanel(null, 0);
    const first = problems[0];
    if (refused.length > 0) deps.notify("Nada foi enviado", problemsText(problems), "error");
    else if (first !== undefined) {
      deps.notify("Não foi possível enviar a pasta", first.message, "error");
    }
    if (renamed > 0) notifyRenamed(deps, renamed);
    return;
  }

  deps.startPanel(batchId, queue.length);
  const counts: DropCounts = { sent: 0, cancelled: 0, errors: problems.length };
  let destinationMissing = false;
  for (const [index, item] of queue.entries()) {
    const fileName = item.targetName ?? fileNameOf(item.filePath);
    const send = async (parentId: string, conflictBehavior: DropUploadArgs["conflictBehavior"]) => {
      // The held token while it lasts, a fresh one after: a long batch outlives one token.
      const token = await deps.acquireToken();
      const args: DropUploadArgs = {
        token,
        filePath: item.filePath,
        driveId: batch.driveId,
        parentId,
        batchId,
        totalFiles: queue.length,
        fileIndex: index,
        conflictBehavior,
      };
      if (item.targetName !== undefined) args.targetName = item.targetName;
      await deps.uploadFile(args);
    };
    try {
      await send(item.parentId, "fail");
      counts.sent += 1;
      continue;
    } catch (error) {
      const message = messageOf(error);
      if (isNotFoundText(message)) {
        if (await retryAtFreshDestination(deps, batch, item, send)) {
          counts.sent += 1;
        } else {
          counts.errors += 1;
          destinationMissing = true;
          problems.push({
            fileName,
            message:
              "A pasta de destino não existe mais no SharePoint. Nada foi enviado. Atualize a lista e tente de novo.",
          });
        }
      } else if (isConflictText(message)) {
        const choice = await deps.askConflict(fileName, batch.destinationName, message);
        if (choice === "cancel") {
          counts.cancelled += 1;
          continue;
        }
        try {
          await send(item.parentId, choice === "overwrite" ? "replace" : "rename");
          counts.sent += 1;
        } catch (retryError) {
          counts.errors += 1;
          problems.push({ fileName, message: cleanErrorText(messageOf(retryError)) });
        }
      } else {
        counts.errors += 1;
        problems.push({ fileName, message: cleanErrorText(message) });
      }
    }
  }

  const summary = dropSummary(counts);
  deps.notify(summary.title, summary.text, summary.kind);
  if (renamed > 0) notifyRenamed(deps, renamed);
  if (destinationMissing) {
    deps.notify(
      GONE_TITLE,
      "A pasta onde você soltou não existe mais no SharePoint. Nada foi enviado. A lista foi atualizada, tente de novo.",
      "warning",
    );
  }
  if (problems.length > 0) deps.notify("Falha em alguns arquivos", problemsText(problems), "error");
}

function notifyRenamed(deps: DropDeps, count: number): void {
  deps.notify(
    "Nome ajustado",
    `${String(count)} arquivo(s) tiveram caracteres inválidos substituídos por "_".`,
    "info",
  );
}

/** A file that went straight into the destination is sent once more to the folder now at its path. */
async function retryAtFreshDestination(
  deps: DropDeps,
  batch: DropBatch,
  item: DropUploadItem,
  send: (parentId: string, conflict: "fail") => Promise<void>,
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
