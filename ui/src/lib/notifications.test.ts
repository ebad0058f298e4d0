import { describe, expect, it } from "vitest";
import {
  displayTime,
  loadNotifications,
  MAX_NOTIFICATION_AGE_MS,
  withNotification,
  type NotificationEntry,
} from "./notifications";

const NOW = new Date(2025, 5, 10, 15, 30).getTime();
const MINUTE = 60_000;

function entry(n: number, timestamp = NOW): NotificationEntry {
  return {
    id: `n${n}`,
    title: `t${n}`,
    description: "",
    time: "",
    type: "info",
    read: false,
    timestamp,
  };
}

describe("displayTime", () => {
  it.each([
    [new Date(2025, 5, 10, 9, 5).getTime(), "09:05"],
    [new Date(2025, 5, 9, 23, 59).getTime(), "09/06, 23:59"],
    [new Date(2024, 11, 31, 8, 0).getTime(), "31/12, 08:00"],
    [Number.NaN, "—"],
  ])("%d → %s", (timestamp, text) => {
    expect(displayTime(timestamp, NOW)).toBe(text);
  });
});

describe("loadNotifications", () => {
  it.each([null, "not json", '{"a":1}', "42", '"text"'])("loads %j as an empty list", (stored) => {
    expect(loadNotifications(stored, NOW, () => "x")).toEqual([]);
  });

  it("drops entries over five days old or without a time, and recomputes the display time", () => {
    const stored = JSON.stringify([
      {
        ...entry(1, NOW - 10 * MINUTE),
        time: "stale",
        type: "bogus",
        action: { id: "a1", label: "Abrir pasta" },
      },
      entry(2, NOW - MAX_NOTIFICATION_AGE_MS),
      entry(3, NOW - MAX_NOTIFICATION_AGE_MS - MINUTE),
      { ...entry(4), timestamp: "yesterday" },
      "junk",
    ]);
    const loaded = loadNotifications(stored, NOW, () => "x");
    expect(loaded.map((e) => e.id)).toEqual(["n1", "n2"]);
    expect(loaded[0]).toMatchObject({
      time: "15:20",
      type: "info",
      action: { id: "a1", label: "Abrir pasta" },
    });
  });
});

describe("withNotification", () => {
  it("puts the new entry first and lets the 201st push out the oldest", () => {
    let list: NotificationEntry[] = [];
    for (let n = 1; n <= 201; n += 1) list = withNotification(list, entry(n), NOW);
    expect(list).toHaveLength(200);
    expect(list[0]?.id).toBe("n201");
    expect(list.at(-1)?.id).toBe("n2");
  });

  it("drops entries that have grown too old", () => {
    const list = withNotification([entry(1, NOW - MAX_NOTIFICATION_AGE_MS - 1)], entry(2), NOW);
    expect(list.map((e) => e.id)).toEqual(["n2"]);
  });
});
