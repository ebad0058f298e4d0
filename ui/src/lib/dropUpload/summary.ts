// What a batch says at its end: the summary of what was sent, the problems' text, and the
// message inside a host's failure text.
import { asRecord, text } from "../json";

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
