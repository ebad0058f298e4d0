// The real bridge against a simulated relay: the page's calls arrive here as the
// "brivanta:invoke" events the host's relay hears, and the test answers them the
// way the relay does (a "brivanta:reply" event on this window).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  appWindow,
  currentWindowLabel,
  HostError,
  invoke,
  isInsideHost,
  listen,
  OutsideHostError,
  type HostEvent,
} from ".";
import { INVOKE_EVENT, REPLY_EVENT } from "./protocol";

type BridgeGlobals = Record<string, unknown> & {
  __brivantaDispatch?: (event: unknown) => void;
};
const bridge = window as unknown as BridgeGlobals;

function enterHost(label = "main") {
  bridge.__BRIVANTA_HOST__ = { label, name: "Brivanta", version: "2.0.79" };
}

interface SeenCall {
  id: string;
  kind: string;
  name: string;
  args: unknown;
}

/** Answers call `id` with the reply's text, dispatched on `target` as the relay does on the window. */
function postReply(id: string | undefined, text: string, target: EventTarget = window) {
  target.dispatchEvent(
    new CustomEvent(REPLY_EVENT, { detail: `${id ?? ""} ${text}`, bubbles: true }),
  );
}
const reply = (id: string | undefined, value: unknown) => {
  postReply(id, JSON.stringify({ ok: true, value }));
};

/** Records what the page sends; the test decides when and how to answer. */
function startRelay() {
  const seen: SeenCall[] = [];
  const onInvoke = (event: Event) => {
    const detail = (event as CustomEvent<string>).detail;
    const space = detail.indexOf(" ");
    const call = JSON.parse(detail.slice(space + 1)) as Omit<SeenCall, "id">;
    seen.push({ id: detail.slice(0, space), ...call });
  };
  window.addEventListener(INVOKE_EVENT, onInvoke);
  return {
    seen,
    async received(count: number) {
      await vi.waitFor(() => {
        expect(seen).toHaveLength(count);
      });
      return seen;
    },
    stop: () => {
      window.removeEventListener(INVOKE_EVENT, onInvoke);
    },
  };
}

let relay: ReturnType<typeof startRelay>;

beforeEach(() => {
  relay = startRelay();
});

afterEach(() => {
  relay.stop();
  delete bridge.__BRIVANTA_HOST__;
  vi.restoreAllMocks();
});

describe("calls inside the host", () => {
  it("sends each call with a unique id and matches replies by id, in any order", async () => {
    enterHost();
    const first = invoke("health_check");
    const second = invoke("list_items", { libraryId: "a" });
    const [a, b] = await relay.received(2);
    if (a === undefined || b === undefined) throw new Error("relay saw too little");

    expect(a).toEqual({ id: a.id, kind: "command", name: "health_check", args: {} });
    expect(b).toMatchObject({ kind: "command", name: "list_items", args: { libraryId: "a" } });
    expect(a.id).toMatch(/^[0-9]+$/);
    expect(a.id).not.toBe(b.id);

    reply(b.id, 7);
    reply(a.id, "ok");
    await expect(first).resolves.toBe("ok");
    await expect(second).resolves.toBe(7);
  });

  it("hands a reply over within the task that dispatches it", async () => {
    enterHost();
    const settled = vi.fn();
    void invoke("health_check").then(settled);
    const [call] = await relay.received(1);
    reply(call?.id, "now");
    // Only the promise's own reactions stand between the reply and the caller: no further task.
    await Promise.resolve();
    await Promise.resolve();
    expect(settled).toHaveBeenCalledWith("now");
  });

  it("sends a call within its task, but one made while user input is handled after that input's task, in the page's order", async () => {
    enterHost();
    const names = () => relay.seen.map((call) => call.name);
    const field = document.createElement("input");
    const button = document.createElement("button");
    document.body.append(field, button);
    // Focus is input the page did not make itself (a trusted event); a script's click is not.
    field.addEventListener("focus", () => void invoke("office_save_pending"));
    button.addEventListener("click", () => void invoke("get_cursor_position_client"));
    try {
      field.focus();
      expect(names()).toEqual([]);
      // A call from outside the input waits behind the one held, so the host sees the page's order.
      void invoke("health_check");
      expect(names()).toEqual([]);
      await relay.received(2);
      expect(names()).toEqual(["office_save_pending", "health_check"]);

      button.click();
      void invoke("list_items", { libraryId: "a" });
      expect(names()).toEqual([
        "office_save_pending",
        "health_check",
        "get_cursor_position_client",
        "list_items",
      ]);
    } finally {
      field.remove();
      button.remove();
    }
  });

  it.each([
    [
      "the host's error",
      JSON.stringify({
        ok: false,
        error: "invalid args `{}` for command `webdav_mount`: missing field `path`",
      }),
      "invalid args `{}` for command `webdav_mount`: missing field `path`",
    ],
    ["a reply that is no JSON", "{ok", "invalid reply"],
    ["a reply without its flag", JSON.stringify({ value: 1 }), "invalid reply"],
  ])(
    "rejects on %s with a HostError whose message and text are exactly the text",
    async (_case, text, expected) => {
      enterHost();
      const pending = invoke("webdav_mount");
      const [message] = await relay.received(1);
      postReply(message?.id, text);

      const error: unknown = await pending.catch((e: unknown) => e);
      expect(error).toBeInstanceOf(HostError);
      expect(error).toMatchObject({ message: expected, text: expected });
    },
  );

  it("ignores replies not dispatched on the window, for unknown ids, malformed ones and repeats", async () => {
    enterHost();
    const settled = vi.fn();
    const first = invoke("webdav_get_port");
    void first.then(settled, settled);
    const [message] = await relay.received(1);
    const id = message?.id;
    const text = (value: string) => JSON.stringify({ ok: true, value });

    postReply(id, text("from an element"), document.body);
    postReply("99999", text("stray"));
    postReply(`${id ?? ""}.0`, text("not an id"));
    postReply(` ${id ?? ""}`, text("no id first"));
    window.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: { id, value: "not text" } }));
    window.dispatchEvent(
      new MessageEvent("message", {
        data: { __brivanta: "reply", id: Number(id), ok: true, value: "posted" },
        source: window,
      }),
    );
    await Promise.resolve();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(settled).not.toHaveBeenCalled();

    reply(id, "real");
    postReply(id, JSON.stringify({ ok: false, error: "second reply" }));
    await expect(first).resolves.toBe("real");

    // The repeat was dropped rather than left to answer a later call.
    const later = invoke("webdav_unmount");
    const [, next] = await relay.received(2);
    reply(next?.id, "next");
    await expect(later).resolves.toBe("next");
  });

  it("rejects arguments that cannot be written as JSON without sending anything", async () => {
    enterHost();
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(invoke("list_items", cyclic as { libraryId: string })).rejects.toThrow();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(relay.seen).toEqual([]);
  });

  it("sends shell facilities as kind shell, with a label only when one is given", async () => {
    enterHost("office-save");
    const calls = [
      appWindow.setPosition({ x: 10, y: 20 }, "main"),
      appWindow.show(),
      appWindow.setSize({ width: 640, height: 480 }),
    ];
    const seen = await relay.received(3);
    expect(seen.map(({ kind, name, args }) => ({ kind, name, args }))).toEqual([
      { kind: "shell", name: "window.set_position", args: { x: 10, y: 20, label: "main" } },
      { kind: "shell", name: "window.show", args: {} },
      { kind: "shell", name: "window.set_size", args: { width: 640, height: 480 } },
    ]);
    for (const message of seen) reply(message.id, null);
    await Promise.all(calls);
  });

  it("knows its window from the host object", () => {
    enterHost("office-save");
    expect(isInsideHost()).toBe(true);
    expect(currentWindowLabel()).toBe("office-save");
  });
});

describe("outside the host", () => {
  it.each([
    ["no host object", undefined],
    ["a host object without a label", { name: "Brivanta", version: "2.0.79" }],
  ])("with %s, sends nothing and rejects with OutsideHostError", async (_case, hostObject) => {
    if (hostObject !== undefined) bridge.__BRIVANTA_HOST__ = hostObject;
    expect(isInsideHost()).toBe(false);
    expect(currentWindowLabel()).toBeNull();

    await expect(invoke("health_check")).rejects.toBeInstanceOf(OutsideHostError);
    await expect(appWindow.show()).rejects.toThrow(/outside/);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(relay.seen).toEqual([]);
  });
});

describe("events from the host", () => {
  function dispatch(event: unknown) {
    const entry = bridge.__brivantaDispatch;
    if (entry === undefined) throw new Error("__brivantaDispatch is not installed");
    entry(event);
  }

  it("reaches global listeners from every window and bound ones only from their source", () => {
    const everywhere = vi.fn<(e: HostEvent) => void>();
    const fromMain = vi.fn<(e: HostEvent) => void>();
    const other = vi.fn();
    const stops = [
      listen("brivanta://file-drop", everywhere),
      listen("brivanta://file-drop", fromMain, { source: "main" }),
      listen("brivanta://other", other),
    ];

    dispatch({ event: "brivanta://file-drop", source: "office-save", payload: { paths: ["/a"] } });
    dispatch({ event: "brivanta://file-drop", source: "main", payload: { paths: ["/b"] } });

    expect(everywhere.mock.calls.map(([e]) => e)).toEqual([
      { event: "brivanta://file-drop", source: "office-save", payload: { paths: ["/a"] } },
      { event: "brivanta://file-drop", source: "main", payload: { paths: ["/b"] } },
    ]);
    expect(fromMain.mock.calls.map(([e]) => e.source)).toEqual(["main"]);
    expect(other).not.toHaveBeenCalled();
    stops.forEach((stop) => {
      stop();
    });
  });

  it("tells the host which event names it listens for: a new one at once, one gone after the task", async () => {
    enterHost();
    const names = () =>
      relay.seen
        .filter((m) => m.kind === "shell" && m.name === "event.listening")
        .map((m) => (m.args as { names: string[] }).names);
    const stopA1 = listen("brivanta://a", vi.fn());
    const stopA2 = listen("brivanta://a", vi.fn(), { source: "main" });
    const stopB = listen("brivanta://b", vi.fn());
    await relay.received(2);
    expect(names()).toEqual([["brivanta://a"], ["brivanta://a", "brivanta://b"]]);

    // A listener replaced within one task, and a name still heard by another listener: no report.
    stopB();
    const stopB2 = listen("brivanta://b", vi.fn());
    stopA1();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(names()).toHaveLength(2);

    stopA2();
    await relay.received(3);
    expect(names()[2]).toEqual(["brivanta://b"]);
    stopB2();
    await relay.received(4);
    expect(names()[3]).toEqual([]);
  });

  it("stops delivering after unlisten, one registration at a time", () => {
    const handler = vi.fn();
    const stopFirst = listen("tick", handler);
    const stopSecond = listen("tick", handler);

    dispatch({ event: "tick", source: "main", payload: 1 });
    stopFirst();
    stopFirst();
    dispatch({ event: "tick", source: "main", payload: 2 });
    stopSecond();
    dispatch({ event: "tick", source: "main", payload: 3 });

    expect(handler.mock.calls.map(([e]) => (e as HostEvent).payload)).toEqual([1, 1, 2]);
  });

  it("skips a listener unlistened by an earlier one during the same event", () => {
    const late = vi.fn();
    let stopLate: () => void = () => undefined;
    const stopEarly = listen("tick", () => {
      stopLate();
    });
    stopLate = listen("tick", late);

    dispatch({ event: "tick", source: "main", payload: null });
    expect(late).not.toHaveBeenCalled();
    stopEarly();
  });

  it("keeps delivering when a listener throws, and reports the error afterwards", () => {
    const reported: (() => void)[] = [];
    vi.spyOn(globalThis, "queueMicrotask").mockImplementation((task) => {
      reported.push(task);
    });
    const after = vi.fn();
    const stops = [
      listen("tick", () => {
        throw new Error("listener failed");
      }),
      listen("tick", after),
    ];

    expect(() => {
      dispatch({ event: "tick", source: "main", payload: null });
    }).not.toThrow();
    expect(after).toHaveBeenCalledOnce();
    expect(reported).toHaveLength(1);
    expect(reported[0]).toThrow("listener failed");
    stops.forEach((stop) => {
      stop();
    });
  });

  it.each([null, "text", { source: "main" }, { event: "tick" }, { event: 1, source: "main" }])(
    "ignores the malformed envelope %o",
    (envelope) => {
      const handler = vi.fn();
      const stop = listen("tick", handler);
      expect(() => {
        dispatch(envelope);
      }).not.toThrow();
      expect(handler).not.toHaveBeenCalled();
      stop();
    },
  );
});
