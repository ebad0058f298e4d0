// The panel's feedback lines and the text picker its sections share.

/** Picks the Portuguese or the English text by the interface language. */
export type Translate = (pt: string, en: string) => string;

export interface Feedback {
  type: "success" | "error";
  text: string;
}

/** The failure's own message, else the given text. */
export function failureText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message !== "") return error.message;
  if (typeof error === "string" && error !== "") return error;
  return fallback;
}

export function FeedbackLine({ feedback }: { feedback: Feedback | null }) {
  if (feedback === null) return null;
  return (
    <p
      className={`settings-feedback feedback-${feedback.type}`}
      role={feedback.type === "error" ? "alert" : "status"}
    >
      {feedback.text}
    </p>
  );
}
