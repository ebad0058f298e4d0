// A version view whose reply comes after the user moved on (closed the view, asked for another
// version, closed the dialog): it applies only while it is still the view asked for in this
// opening of the dialog, and a late version's content never gets an object address.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { config } from "../../config";
import { entry, renderWithServices, stubGraph } from "../../dialogs/items/testSupport";
import type { LibraryEntry } from "../../lib/graph";
import { graphError, jsonReply, textReply } from "../../test/fetchStub";
import { VersionHistoryDialog } from "./VersionHistoryDialog";

const PREVIEW = `${config.previewFrameSources[0] ?? ""}/_preview/plano`;
const ATA = entry("i1", "Ata.txt", "file");
const PLANO = entry("i2", "Plano.docx", "file");

/** Which replies wait for `release`: a version's content ("2.0"), the Office preview ("preview"). */
let holding: Set<string>;
let release: () => void;
let released: Promise<void>;
let heldRead: number;
/** The object addresses made for views, and those released. */
let made: string[];
let revoked: string[];
/** The held content of version 2.0 fails. */
let failing: boolean;

async function held(what: string, reply: () => Response): Promise<Response> {
  if (!holding.has(what)) return reply();
  await released;
  const response = reply();
  for (const read of ["text", "blob"] as const) {
    const original = response[read].bind(response) as () => Promise<unknown>;
    Object.assign(response, {
      [read]: async () => {
        const body = await original();
        heldRead += 1;
        return body;
      },
    });
  }
  return response;
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  holding = new Set();
  heldRead = 0;
  failing = false;
  released = new Promise((resolve) => {
    release = resolve;
  });
  made = [];
  revoked = [];
  Object.assign(URL, {
    createObjectURL: vi.fn(() => {
      made.push(`blob:${String(made.length + 1)}`);
      return made.at(-1);
    }),
    revokeObjectURL: vi.fn((address: string) => {
      revoked.push(address);
    }),
  });
  stubGraph([
    {
      url: /\/items\/i[12]\/versions$/,
      reply: () => jsonReply(200, { value: [{ id: "2.0" }, { id: "1.0" }] }),
    },
    { url: /\/items\/i1\/versions\/[12]\.0$/, reply: () => jsonReply(200, {}) },
    {
      url: /\/items\/i1\/versions\/2\.0\/content$/,
      reply: () =>
        held("2.0", () =>
          failing ? graphError(500, "generalException", "Fora do ar") : textReply(200, "segunda"),
        ),
    },
    { url: /\/items\/i1\/versions\/1\.0\/content$/, reply: () => textReply(200, "primeira") },
    {
      method: "POST",
      url: /\/items\/i2\/preview$/,
      reply: () => held("preview", () => jsonReply(200, { getUrl: PREVIEW })),
    },
  ]);
});

/** The dialog as the browser holds it: "Fechar" closes it, and it can be opened again. */
function Harness({ document }: { document: LibraryEntry }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button
        type="button"
        onClick={() => {
          setOpen(true);
        }}
      >
        Reabrir
      </button>
      <VersionHistoryDialog
        isOpen={open}
        onClose={() => {
          setOpen(false);
        }}
        document={document}
      />
    </>
  );
}

function card(id: string): HTMLElement {
  const found = screen.getByText(`Versão ${id}`).closest("li");
  if (found === null) throw new Error(`no card for ${id}`);
  return found;
}

function viewVersion(id: string) {
  fireEvent.click(within(card(id)).getByRole("button", { name: "Visualizar" }));
}

function closeView() {
  const view = screen.getByRole("dialog", { name: /^Visualização/ });
  fireEvent.click(within(view).getByRole("button", { name: "Fechar" }));
}

const viewShown = () => screen.queryByRole("dialog", { name: /^Visualização/ });

/** Each asks for a view that waits, moves on, and says what must be shown once it answered. */
const cases: [string, LibraryEntry, string, () => Promise<void>, () => void][] = [
  [
    "the view closed before the version's content came",
    ATA,
    "2.0",
    () => {
      closeView();
      return Promise.resolve();
    },
    () => {
      expect(viewShown()).toBeNull();
    },
  ],
  [
    "the view closed before the version's failure came",
    ATA,
    "2.0",
    () => {
      failing = true;
      closeView();
      return Promise.resolve();
    },
    () => {
      expect(viewShown()).toBeNull();
      expect(screen.queryByText("Fora do ar")).toBeNull();
    },
  ],
  [
    "another version shown meanwhile",
    ATA,
    "2.0",
    async () => {
      closeView();
      viewVersion("1.0");
      const view = await screen.findByRole("dialog", { name: "Visualização — Versão 1.0" });
      expect(await within(view).findByTitle("preview")).toHaveAttribute("src", "blob:1");
    },
    () => {
      const view = screen.getByRole("dialog", { name: /^Visualização/ });
      expect(view).toHaveAccessibleName("Visualização — Versão 1.0");
      expect(within(view).getByTitle("preview")).toHaveAttribute("src", "blob:1");
    },
  ],
  [
    "the dialog closed and opened again",
    ATA,
    "2.0",
    async () => {
      closeView();
      fireEvent.click(screen.getByRole("button", { name: "Fechar" }));
      fireEvent.click(screen.getByRole("button", { name: "Reabrir" }));
      await screen.findByText("Versão 2.0");
    },
    () => {
      expect(viewShown()).toBeNull();
      expect(screen.getByRole("dialog", { name: /Histórico de versões/ })).toBeInTheDocument();
    },
  ],
  [
    "the view of an Office document closed before its preview address came",
    PLANO,
    "preview",
    () => {
      closeView();
      return Promise.resolve();
    },
    () => {
      expect(viewShown()).toBeNull();
    },
  ],
];

describe("a version view answered after the user moved on", () => {
  it.each(cases)("%s: nothing of it is shown", async (_case, document, hold, moveOn, shown) => {
    renderWithServices(<Harness document={document} />);
    await screen.findByText("Versão 2.0");
    holding.add(hold);
    viewVersion("2.0");
    expect(
      within(await screen.findByRole("dialog", { name: "Visualização — Versão 2.0" })).getByText(
        "Carregando visualização...",
      ),
    ).toBeInTheDocument();
    await moveOn();
    release();
    await waitFor(() => {
      expect(heldRead).toBe(1);
    });
    shown();
    // A late version's content has no object address left alive.
    expect(made.filter((address) => !revoked.includes(address))).toEqual(
      viewShown() === null ? [] : ["blob:1"],
    );
  });
});
