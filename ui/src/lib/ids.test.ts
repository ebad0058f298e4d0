import { afterEach, describe, expect, it } from "vitest";
import { newId } from "./ids";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const randomUuid = crypto.randomUUID.bind(crypto);

describe("newId", () => {
  afterEach(() => {
    Object.defineProperty(crypto, "randomUUID", { value: randomUuid, configurable: true });
  });

  it.each([
    ["with crypto.randomUUID", randomUuid],
    ["without it, as outside a secure context", undefined],
  ])("gives distinct version-4 UUIDs %s", (_name, maker) => {
    Object.defineProperty(crypto, "randomUUID", { value: maker, configurable: true });
    const ids = Array.from({ length: 50 }, () => newId());
    for (const id of ids) expect(id).toMatch(UUID_V4);
    expect(new Set(ids).size).toBe(ids.length);
  });
});
