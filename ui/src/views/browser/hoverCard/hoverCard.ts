// Where the quick preview card goes and which thumbnail it shows.
import { httpLink } from "../../../lib/links";

export const HOVER_DELAY_MS = 5_000;
const OFFSET = 14;
const EDGE = 12;
/** A card of 340 × 240 px with its 12 px margin. */
const CARD_RIGHT_ROOM = 352;
const CARD_BOTTOM_ROOM = 252;

export function cardPosition(
  pointer: { x: number; y: number },
  window: { width: number; height: number },
): { left: number; top: number } {
  return {
    left: Math.min(Math.max(pointer.x + OFFSET, EDGE), window.width - CARD_RIGHT_ROOM),
    top: Math.min(Math.max(pointer.y + OFFSET, EDGE), window.height - CARD_BOTTOM_ROOM),
  };
}

function urlOf(size: unknown): string | undefined {
  if (typeof size !== "object" || size === null) return undefined;
  return httpLink((size as { url?: unknown }).url);
}

/** The first thumbnail set's medium address, else large, else small. */
export function thumbnailOf(thumbnails: unknown): string | undefined {
  const first: unknown = Array.isArray(thumbnails) ? thumbnails[0] : undefined;
  if (typeof first !== "object" || first === null) return undefined;
  const set = first as Record<string, unknown>;
  return urlOf(set.medium) ?? urlOf(set.large) ?? urlOf(set.small);
}
