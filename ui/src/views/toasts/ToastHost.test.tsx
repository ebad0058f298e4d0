import { act, fireEvent, renderHook, screen, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NOTIFICATIONS_KEY, type NotificationEntry } from "../../lib/notifications";
import {
  NotificationProvider,
  useNotifications,
  type NotificationsValue,
} from "../../services/notifications";
import { ToastHost } from "./ToastHost";

let store: { current: NotificationsValue };

function mount() {
  const { result } = renderHook(() => useNotifications(), {
    wrapper: ({ children }: { children: ReactNode }) => (
      <NotificationProvider>
        <ToastHost />
        {children}
      </NotificationProvider>
    ),
  });
  store = result;
}

function toastTitles(): string[] {
  const host = screen.getByRole("region", { name: "Avisos" });
  return within(host)
    .queryAllByRole("listitem")
    .map((item) => item.querySelector(".toast-title")?.textContent ?? "");
}

function add(title: string, description = "", action?: { label: string; onClick: () => void }) {
  act(() => {
    store.current.addNotification(title, description, "success", action);
  });
}

function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("ToastHost", () => {
  it("never shows notifications restored from storage", () => {
    const stored: NotificationEntry = {
      id: "old",
      title: "Download concluído",
      description: "",
      time: "",
      type: "success",
      read: false,
      timestamp: Date.now() - 1_500,
    };
    window.localStorage.setItem(NOTIFICATIONS_KEY, JSON.stringify([stored]));
    mount();
    expect(store.current.notifications).toHaveLength(1);
    expect(toastTitles()).toEqual([]);
  });

  it("shows a new notification for five seconds and leaves it in the store", () => {
    mount();
    add("Sucesso", "Arquivo renomeado");
    expect(toastTitles()).toEqual(["Sucesso"]);
    expect(screen.getByText("Arquivo renomeado")).toHaveAttribute("title", "Arquivo renomeado");

    advance(4_999);
    expect(toastTitles()).toEqual(["Sucesso"]);
    advance(1);
    expect(toastTitles()).toEqual([]);
    expect(store.current.notifications.map((n) => [n.title, n.read])).toEqual([["Sucesso", false]]);
  });

  it("gives each toast its own five seconds", () => {
    mount();
    add("Primeiro");
    advance(3_000);
    add("Segundo");
    expect(toastTitles()).toEqual(["Segundo", "Primeiro"]);
    advance(2_000);
    expect(toastTitles()).toEqual(["Segundo"]);
    advance(3_000);
    expect(toastTitles()).toEqual([]);
  });

  it("keeps at most five, pushing the oldest out", () => {
    mount();
    for (const n of [1, 2, 3, 4, 5, 6]) add(`Aviso ${n}`);
    expect(toastTitles()).toEqual(["Aviso 6", "Aviso 5", "Aviso 4", "Aviso 3", "Aviso 2"]);
  });

  it("shows only the newest of notifications added in one step", () => {
    mount();
    act(() => {
      store.current.addNotification("Um", "");
      store.current.addNotification("Dois", "");
      store.current.addNotification("Três", "");
    });
    expect(toastTitles()).toEqual(["Três"]);
    expect(store.current.notifications).toHaveLength(3);
  });

  it("runs the action and closes the toast; the close button closes it at once", () => {
    mount();
    const reveal = vi.fn();
    add("Download concluído", "relatorio.pdf", { label: "Abrir pasta", onClick: reveal });
    add("Sucesso");
    expect(toastTitles()).toEqual(["Sucesso", "Download concluído"]);

    fireEvent.click(screen.getByRole("button", { name: "Abrir pasta" }));
    expect(reveal).toHaveBeenCalledTimes(1);
    expect(toastTitles()).toEqual(["Sucesso"]);

    fireEvent.click(screen.getByRole("button", { name: "Fechar" }));
    expect(toastTitles()).toEqual([]);
    expect(store.current.notifications).toHaveLength(2);
    expect(store.current.unreadCount).toBe(2);
  });

  it("does not bring back a closed toast when its notification is marked read", () => {
    mount();
    add("Sucesso");
    fireEvent.click(screen.getByRole("button", { name: "Fechar" }));
    act(() => {
      store.current.markAsRead(store.current.notifications[0]?.id ?? "");
    });
    expect(toastTitles()).toEqual([]);
  });
});
