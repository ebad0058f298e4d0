import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { NOTIFICATIONS_KEY } from "../lib/notifications";
import { NotificationProvider, useNotifications } from "./notifications";

function mount() {
  return renderHook(() => useNotifications(), { wrapper: NotificationProvider });
}

function stored(): unknown {
  return JSON.parse(window.localStorage.getItem(NOTIFICATIONS_KEY) ?? "null");
}

afterEach(() => {
  vi.useRealTimers();
});

describe("NotificationProvider", () => {
  it("adds entries newest first, counts the unread and keeps them in local storage", () => {
    const { result } = mount();
    act(() => {
      result.current.addNotification("Sucesso", "Item renomeado com sucesso.", "success");
      result.current.addNotification(
        "Erro ao renomear",
        "Não foi possível renomear o item.",
        "error",
      );
      result.current.addNotification("Aviso", "Sem tipo");
    });
    expect(result.current.notifications.map((n) => [n.title, n.type, n.read])).toEqual([
      ["Aviso", "info", false],
      ["Erro ao renomear", "error", false],
      ["Sucesso", "success", false],
    ]);
    expect(result.current.unreadCount).toBe(3);

    act(() => {
      result.current.markAsRead(result.current.notifications[1]?.id ?? "");
    });
    expect(result.current.unreadCount).toBe(2);
    act(() => {
      result.current.markAllAsRead();
    });
    expect(result.current.unreadCount).toBe(0);
    expect(stored()).toEqual(JSON.parse(JSON.stringify(result.current.notifications)));

    act(() => {
      result.current.clearAll();
    });
    expect(stored()).toEqual([]);
  });

  it("runs an action's handler in this page only; after a reload the label stays and the action is gone", () => {
    const onClick = vi.fn();
    const first = mount();
    act(() => {
      first.result.current.addNotification("Download concluído", "a.pdf", "success", {
        label: "Abrir pasta",
        onClick,
      });
      first.result.current.addNotification("Falhou", "b", "error", {
        label: "Tentar",
        onClick: () => {
          throw new Error("boom");
        },
      });
    });
    const [failing, download] = first.result.current.notifications;
    expect(first.result.current.invokeAction(download?.action?.id ?? "")).toBe(true);
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(first.result.current.invokeAction(failing?.action?.id ?? "")).toBe(false);
    first.unmount();

    const second = mount();
    const reloaded = second.result.current.notifications[1];
    expect(reloaded?.action).toEqual({ id: download?.action?.id, label: "Abrir pasta" });
    expect(second.result.current.invokeAction(reloaded?.action?.id ?? "")).toBe(false);
  });

  it("drops entries that grew older than five days at the next change", () => {
    vi.useFakeTimers({ now: new Date(2025, 5, 1, 12, 0) });
    const { result } = mount();
    act(() => {
      result.current.addNotification("Antiga", "");
    });
    vi.setSystemTime(new Date(2025, 5, 6, 12, 1));
    act(() => {
      result.current.addNotification("Nova", "");
    });
    expect(result.current.notifications.map((n) => n.title)).toEqual(["Nova"]);
    expect((stored() as { title: string }[]).map((n) => n.title)).toEqual(["Nova"]);
  });
});
