import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { config } from "../../config";
import { DRIVE, entry, renderWithServices, stubGraph, V1 } from "../../dialogs/items/testSupport";
import type { LibraryEntry } from "../../lib/graph";
import { graphError, jsonReply } from "../../test/fetchStub";
import { DocumentPreview } from "./DocumentPreview";

const library = { id: DRIVE, name: "Documentos" };
const FAKE = config.previewFrameSources[0] ?? "";
// The heading carries the name as its tooltip too: the frame is the iframe titled with it.
const frameTitled = (name: string) =>
  document.querySelector<HTMLIFrameElement>(`iframe[title="${name}"]`);
const findFrame = (name: string) =>
  waitFor(() => {
    const frame = frameTitled(name);
    if (frame === null) throw new Error(`no frame titled ${name}`);
    return frame;
  });

function image(n: number): LibraryEntry {
  return { ...entry(`img${String(n)}`, `foto${String(n)}.jpg`, "image"), modified: "10/03/2025" };
}

const gallery = [1, 2, 3, 4, 5].map(image);

function downloadRoute() {
  return {
    url: new RegExp(`^${V1}/drives/${DRIVE}/items/([^/?]+)\\?\\$select=id$`),
    reply: (r: { url: string }) =>
      jsonReply(200, {
        "@microsoft.graph.downloadUrl": `https://dl.example/${r.url.split("/items/")[1] ?? ""}`,
      }),
  };
}

function previewRoute(reply: () => Response) {
  return { method: "POST", url: new RegExp(`^${V1}/drives/${DRIVE}/items/[^/]+/preview$`), reply };
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("the image gallery", () => {
  it("shows the first of five with its position; the keys move only where there is a neighbour", async () => {
    stubGraph([downloadRoute()]);
    const onNavigateImage = vi.fn();
    renderWithServices(
      <DocumentPreview
        document={gallery[0] ?? null}
        library={library}
        imageItems={gallery}
        onNavigateImage={onNavigateImage}
        onClose={vi.fn()}
      />,
    );
    expect(screen.getByText("1 de 5")).toBeInTheDocument();
    expect(await screen.findByRole("img", { name: "foto1.jpg" })).toHaveAttribute(
      "src",
      "https://dl.example/img1?$select=id",
    );
    expect(screen.getByRole("button", { name: "Imagem anterior" })).toBeDisabled();

    const left = new KeyboardEvent("keydown", { key: "ArrowLeft", cancelable: true });
    act(() => {
      window.dispatchEvent(left);
    });
    expect(left.defaultPrevented).toBe(false);
    expect(onNavigateImage).not.toHaveBeenCalled();

    const right = new KeyboardEvent("keydown", { key: "ArrowRight", cancelable: true });
    act(() => {
      window.dispatchEvent(right);
    });
    expect(right.defaultPrevented).toBe(true);
    expect(onNavigateImage).toHaveBeenCalledWith(gallery[1]);

    fireEvent.click(screen.getByRole("button", { name: "Próxima imagem" }));
    expect(onNavigateImage).toHaveBeenCalledTimes(2);
  });

  it("an image outside the gallery shows its modification line; a failed address falls back to the placeholder", async () => {
    stubGraph([]);
    const onClose = vi.fn();
    renderWithServices(
      <DocumentPreview
        document={image(9)}
        library={library}
        imageItems={gallery}
        onClose={onClose}
      />,
    );
    expect(screen.getByText("Modificado 10/03/2025")).toBeInTheDocument();
    expect(screen.queryByText(/de 5/)).toBeNull();
    expect(await screen.findByText("Pré-visualização não carregada.")).toBeInTheDocument();
    expect(screen.getByText("JPG")).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTestId("preview-dim"));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
  it.each([
    [
      "with a thumbnail",
      [{ large: { url: "https://thumb.example/l.png" } }],
      ["https://thumb.example/l.png"],
    ],
    ["without one", undefined, []],
  ])(
    "a picture the engine cannot show gives way to the thumbnail, %s, then the placeholder",
    async (_case, thumbnails, fallbacks) => {
      stubGraph([downloadRoute()]);
      const heic: LibraryEntry = { ...entry("img7", "foto7.heic", "image"), thumbnails };
      renderWithServices(
        <DocumentPreview document={heic} library={library} imageItems={[heic]} onClose={vi.fn()} />,
      );
      const shown: string[] = [];
      // The picture's address, or null once the placeholder shows.
      const next = () =>
        waitFor(() => {
          const picture = screen.queryByRole("img", { name: "foto7.heic" });
          if (picture === null && screen.queryByText("Pré-visualização não carregada.") === null) {
            throw new Error("neither a picture nor the placeholder yet");
          }
          return picture;
        });
      for (let picture = await next(); picture !== null; picture = await next()) {
        const address = picture.getAttribute("src") ?? "";
        // Each address is tried once.
        expect(shown).not.toContain(address);
        shown.push(address);
        fireEvent.error(picture);
      }
      expect(shown).toEqual(["https://dl.example/img7?$select=id", ...fallbacks]);
      expect(screen.getByText("Pré-visualização não carregada.")).toBeInTheDocument();
      expect(screen.getByText("HEIC")).toBeInTheDocument();
    },
  );
});

describe("PDF files", () => {
  it("shows the content as PDF even when it arrives with a generic type", async () => {
    const made: Blob[] = [];
    const created = vi.fn((blob: Blob) => {
      made.push(blob);
      return "blob:pdf-1";
    });
    const revoked = vi.fn();
    Object.assign(URL, { createObjectURL: created, revokeObjectURL: revoked });
    // Read through the item's download address, as page script must.
    stubGraph([
      {
        url: `${V1}/drives/${DRIVE}/items/p1?$select=id`,
        reply: () =>
          jsonReply(200, { id: "p1", "@microsoft.graph.downloadUrl": "https://dl.test/p1" }),
      },
      {
        url: "https://dl.test/p1",
        reply: () =>
          new Response("%PDF-1.4", { headers: { "Content-Type": "application/octet-stream" } }),
      },
    ]);
    const pdf = { ...entry("p1", "Contrato.pdf", "file"), mimeType: "application/pdf" };
    const view = renderWithServices(
      <DocumentPreview document={pdf} library={library} onClose={vi.fn()} />,
    );
    expect(screen.getByText("Carregando PDF…")).toBeInTheDocument();
    expect(await findFrame("Contrato.pdf")).toHaveAttribute("src", "blob:pdf-1");
    expect(made[0]?.type).toBe("application/pdf");
    view.unmount();
    expect(revoked).toHaveBeenCalledWith("blob:pdf-1");
  });
});

describe("the Graph preview of other files", () => {
  const doc = { ...entry("d9", "Plano.docx"), webUrl: "https://contoso.sharepoint.com/Plano.docx" };

  it("posts the parameters into the named frame when the reply has a form", async () => {
    const submit = vi
      .spyOn(HTMLFormElement.prototype, "submit")
      .mockImplementation(() => undefined);
    stubGraph([
      previewRoute(() =>
        jsonReply(200, {
          postUrl: `${FAKE}/_preview/d9`,
          postParameters: '{"a": "x", "n": 5, "z": null}',
        }),
      ),
    ]);
    const { container } = renderWithServices(
      <DocumentPreview document={doc} library={library} onClose={vi.fn()} />,
    );
    const frame = await findFrame("Plano.docx");
    const form = container.ownerDocument.querySelector("form");
    expect(form).toHaveAttribute("action", `${FAKE}/_preview/d9`);
    expect(form).toHaveAttribute("target", frame.getAttribute("name"));
    expect(frame.getAttribute("name")).toMatch(/^brivanta-office-preview-[0-9a-z]+$/);
    const fields = [...(form?.querySelectorAll("input") ?? [])].map((i) => [i.name, i.value]);
    expect(fields).toEqual([
      ["a", "x"],
      ["n", "5"],
    ]);
    await waitFor(() => {
      expect(submit).toHaveBeenCalledTimes(1);
    });
    expect(screen.getByText("Documento")).toBeInTheDocument();
    expect(screen.getByText("https://contoso.sharepoint.com/Plano.docx")).toBeInTheDocument();
  });

  it.each([
    [
      "an address on a host the page may not frame",
      () => jsonReply(200, { getUrl: "https://evil.example/preview" }),
      "O endereço da pré-visualização não é de um serviço permitido.",
    ],
    [
      "a plain-http address on an allowed host name",
      () => jsonReply(200, { getUrl: "http://contoso.sharepoint.com/p" }),
      "O endereço da pré-visualização não é de um serviço permitido.",
    ],
    [
      "a reply without an address",
      () => jsonReply(200, {}),
      "Pré-visualização não disponível para este arquivo.",
    ],
    [
      "a failed request",
      () => graphError(500, "generalException", "Falhou no servidor"),
      "Falhou no servidor",
    ],
  ])("%s shows the unavailable panel", async (_case, reply, reason) => {
    stubGraph([previewRoute(reply)]);
    renderWithServices(<DocumentPreview document={doc} library={library} onClose={vi.fn()} />);
    expect(await screen.findByText(reason)).toBeInTheDocument();
    expect(screen.getByText("Pré-visualização indisponível.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Abrir no SharePoint" })).toBeInTheDocument();
    expect(frameTitled("Plano.docx")).toBeNull();
  });

  it("frames a plain address of an allowed origin", async () => {
    stubGraph([previewRoute(() => jsonReply(200, { getUrl: `${FAKE}/_preview/d9?embed=1` }))]);
    renderWithServices(<DocumentPreview document={doc} library={library} onClose={vi.fn()} />);
    expect(await findFrame("Plano.docx")).toHaveAttribute("src", `${FAKE}/_preview/d9?embed=1`);
  });
});

describe("the thumbnail viewer", () => {
  it("zooms by buttons and wheel between 100% and 600%", async () => {
    stubGraph([]);
    const folder: LibraryEntry = {
      ...entry("f1", "Pasta", "folder"),
      thumbnails: [{ medium: { url: "https://thumb.example/m.png" } }],
    };
    renderWithServices(<DocumentPreview document={folder} library={library} onClose={vi.fn()} />);
    const plus = screen.getByRole("button", { name: "Zoom +" });
    for (let i = 0; i < 21; i += 1) fireEvent.click(plus);
    expect(screen.getByText("600%")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    const stage = screen.getByTestId("thumbnail-stage");
    fireEvent.wheel(stage, { deltaY: -1 });
    expect(screen.getByText("120%")).toBeInTheDocument();
    const down = new WheelEvent("wheel", { deltaY: 1, cancelable: true, bubbles: true });
    act(() => {
      stage.dispatchEvent(down);
    });
    expect(down.defaultPrevented).toBe(true);
    await waitFor(() => {
      expect(screen.getByText("100%")).toBeInTheDocument();
    });
    expect(screen.getByRole("img", { name: "Pasta" }).style.transform).toBe(
      "translate(0px, 0px) scale(1)",
    );
  });
});
