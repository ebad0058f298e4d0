// Text helpers of the interface: the (Portuguese, English) picker and the text
// of a failure.
import type { Language } from "./settings";

/** The Portuguese or the English form, by the interface language. */
export function tr(language: Language, pt: string, en: string): string {
  return language === "pt" ? pt : en;
}

/** The text of a failure, whatever was thrown. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return String(error);
}
