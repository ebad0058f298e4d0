// A dialog's operation that ends after its attempt ended (the dialog closed, another attempt or
// another item's dialog opened): it changes nothing of what is shown, and does nothing more.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, uninstallFakeHost, type FakeHost } from "../../host/fake";
import { jsonReply, scriptedFetch } from "../../test/fetchStub";
import { Held } from "../../test/held";
import { browserProps, mountBrowser, notes, row } from "./testProps";

let host: FakeHost;
let graph: ReturnType<typeof scriptedFetch>;
/** Held: the folder's listing ("children"), a share link ("createLink"). */
let held: Held;

beforeEach(() => {
  window.localStorage.clear();
  held = new Held();
  graph = scriptedFetch([
    {
      url: /\/drives\/d1\/root\/children/,
      reply: () =>
        held.reply("children", () =>
          jsonReply(200, {
            value: [
              { id: "a", name: "a.txt", file: {}, size: 1, parentReference: { driveId: "d1" } },
              { id: "b", name: "b.txt", file: {}, size: 1, parentReference: { driveId: "d1" } },
            ],
          }),
        ),
    },
    {
      method: "POST",
      url: /\/items\/([ab])\/createLink$/,
      reply: (r) =>
        held.reply("createLink", () =>
          jsonReply(201, {
            link: { webUrl: `https://contoso/${r.url.includes("/a/") ? "a" : "b"}` },
          }),
        ),
    },
    { url: /get-user-data-app/, reply: () => jsonReply(200, {}) },
    { method: "POST", url: /save-user-data-app/, reply: () => jsonReply(200, {}) },
  ]);
  vi.spyOn(window, "fetch").mockImplementation((input, init) => graph.fetch(input as string, init));
  host = installFakeHost();
  host.httpHandler = () => ({ status: 200, body: "{}" });
  host.handle("zip_and_upload_to_sharepoint", ({ zipName }) => ({ zip_name: `${zipName}.zip` }));
});

afterEach(() => {
  uninstallFakeHost();
  vi.restoreAllMocks();
});

const zipDialog = () => screen.getByRole("dialog", { name: "Compactar no SharePoint" });

function openZip() {
  fireEvent.click(
    within(screen.getByRole("toolbar", { name: "Seleção" })).getByRole("button", {
      name: "Compactar no SharePoint",
    }),
  );
}

function submitZip(name: string) {
  const field = within(zipDialog()).getByPlaceholderText("Ex: documentos-2025");
  fireEvent.change(field, { target: { value: name } });
  fireEvent.click(within(zipDialog()).getByRole("button", { name: "Compactar" }));
}

/** The zip's name check held: each way the user ends that attempt, and what must then be shown. */
const zipEndings: [string, () => void, () => void][] = [
  [
    "Cancelar",
    () => {
      fireEvent.click(within(zipDialog()).getByRole("button", { name: "Cancelar" }));
    },
    () => {
      expect(screen.queryByRole("dialog")).toBeNull();
    },
  ],
  [
    "Esc",
    () => {
      fireEvent.keyDown(zipDialog(), { key: "Escape" });
    },
    () => {
      expect(screen.queryByRole("dialog")).toBeNull();
    },
  ],
  [
    "the close button",
    () => {
      fireEvent.click(within(zipDialog()).getByRole("button", { name: "Close" }));
    },
    () => {
      expect(screen.queryByRole("dialog")).toBeNull();
    },
  ],
  [
    "the dialog opened again, its name being typed",
    () => {
      fireEvent.click(within(zipDialog()).getByRole("button", { name: "Cancelar" }));
      openZip();
      fireEvent.change(within(zipDialog()).getByPlaceholderText("Ex: documentos-2025"), {
        target: { value: "digitando" },
      });
    },
    () => {
      expect(within(zipDialog()).getByPlaceholderText("Ex: documentos-2025")).toHaveValue(
        "digitando",
      );
      expect(within(zipDialog()).getByRole("button", { name: "Compactar" })).toBeEnabled();
    },
  ],
];

describe("a zip whose name check ends after its attempt ended", () => {
  it.each(zipEndings)("ended by %s: nothing is zipped", async (_way, end, shown) => {
    await mountBrowser(browserProps(), "a.txt");
    fireEvent.click(within(row("a.txt")).getByRole("checkbox"));
    openZip();
    held.hold("children");
    submitZip("primeiro");
    await waitFor(() => {
      expect(within(zipDialog()).getByRole("button", { name: "Compactar" })).toBeDisabled();
    });
    end();
    held.release();
    await waitFor(() => {
      expect(held.read("children")).toBe(1);
    });
    expect(host.callsOf("zip_and_upload_to_sharepoint")).toEqual([]);
    expect(notes().filter((n) => n.startsWith("Compactando"))).toEqual([]);
    shown();
  });

  it("a second attempt zips under its own name once, the first one's check answering late", async () => {
    await mountBrowser(browserProps(), "a.txt");
    fireEvent.click(within(row("a.txt")).getByRole("checkbox"));
    openZip();
    held.hold("children");
    submitZip("primeiro");
    fireEvent.keyDown(zipDialog(), { key: "Escape" });
    openZip();
    submitZip("segundo");
    held.release();
    await waitFor(() => {
      expect(notes()).toContain('ZIP criado / "segundo.zip" salvo na pasta atual.');
      // Both checks answered (and the listing after the zip).
      expect(held.read("children")).toBeGreaterThanOrEqual(2);
    });
    expect(host.callsOf("zip_and_upload_to_sharepoint").map((c) => c.args.zipName)).toEqual([
      "segundo",
    ]);
  });
});

function share(name: string) {
  fireEvent.click(within(row(name)).getByRole("button", { name: `Mais ações para ${name}` }));
  fireEvent.click(screen.getByRole("menuitem", { name: "Compartilhar" }));
  return screen.getByRole("dialog", { name: "Compartilhar" });
}

describe("a share that ends after its dialog was closed", () => {
  it.each([
    ["Esc", (dialog: HTMLElement) => fireEvent.keyDown(dialog, { key: "Escape" })],
    [
      "the close button",
      (dialog: HTMLElement) =>
        fireEvent.click(within(dialog).getByRole("button", { name: "Close" })),
    ],
  ])("closed by %s, its success leaves another item's dialog open", async (_way, close) => {
    await mountBrowser(browserProps(), "a.txt");
    const first = share("a.txt");
    fireEvent.click(within(first).getByRole("switch", { name: /Compartilhar com a organização/ }));
    held.hold("createLink");
    fireEvent.click(within(first).getByRole("button", { name: "Compartilhar" }));
    await waitFor(() => {
      expect(graph.requests.some((r) => r.url.endsWith("/a/createLink"))).toBe(true);
    });
    close(first);
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
    });
    const second = share("b.txt");
    fireEvent.change(within(second).getByLabelText("E-mail do destinatário"), {
      target: { value: "bruno@contoso.com" },
    });
    act(() => {
      held.release();
    });
    await waitFor(() => {
      expect(notes()).toContain(
        "Link da organização copiado / O link foi gerado e copiado para a área de transferência.",
      );
    });
    const still = screen.getByRole("dialog", { name: "Compartilhar" });
    expect(within(still).getByText("b.txt")).toBeInTheDocument();
    expect(within(still).getByLabelText("E-mail do destinatário")).toHaveValue("bruno@contoso.com");
  });
});
