import { render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { resetPageLoadForTests } from "../../host/pageLoad";
import { NotificationProvider } from "../../services/notifications";
import { SettingsProvider } from "../../services/settings";
import { ReloadNotice } from "./ReloadNotice";
import { ToastHost } from "./ToastHost";

function load(address: string) {
  window.history.replaceState(null, "", address);
  resetPageLoadForTests();
}

function mountPage() {
  return render(
    <NotificationProvider>
      <SettingsProvider>
        <ToastHost />
        <ReloadNotice />
      </SettingsProvider>
    </NotificationProvider>,
  );
}

const toastTitles = () =>
  within(screen.getByRole("region", { name: "Avisos" }))
    .queryAllByRole("listitem")
    .map((item) => item.querySelector(".toast-title")?.textContent ?? "");

afterEach(() => {
  window.localStorage.clear();
  load("/");
});

describe("ReloadNotice", () => {
  it("says once that the host loaded the page again after a failure, and clears the address", () => {
    load("/index.html?view=grid&reloadedAfterFailure=1");
    const first = mountPage();
    expect(toastTitles()).toEqual(["Janela recarregada"]);
    expect(window.location.search).toBe("?view=grid");
    first.unmount();
    // Another screen of the same load, or the user's own reload of the cleared address: nothing.
    mountPage().unmount();
    resetPageLoadForTests();
    window.localStorage.clear();
    mountPage();
    expect(toastTitles()).toEqual([]);
  });

  it.each(["/index.html", "/index.html?reloadedAfterFailure=0"])(
    "says nothing for %s",
    (address) => {
      load(address);
      mountPage();
      expect(toastTitles()).toEqual([]);
    },
  );
});
