// Addresses that come from servers are shown as links, opened or framed only
// when they are plain web addresses; anything else (javascript:, data:,
// file:, relative text) is not an address we follow.

export function httpLink(value: unknown): string | undefined {
  if (typeof value !== "string" || value === "") return undefined;
  let parsed: URL;
  try {
    parsed = new URL(value);
  } catch {
    return undefined;
  }
  return parsed.protocol === "https:" || parsed.protocol === "http:" ? value : undefined;
}
