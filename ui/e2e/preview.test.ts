// Previewing, restoring a version and sharing in a real browser (Debian's
// Chromium, headless) over the typed fake of the desktop host, against the
// fake tenant: each outcome seen on screen, in the tenant or on the clipboard.
import { type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startFakeServices } from "../../tests/fakes/client.mjs";
import { previewFixture } from "../../tests/fakes/previewFixture.mjs";
import { openAppHarness, signInAndConnect, type Browser, type PageServer } from "./support";

declare global {
  interface Window {
    e2eClipboard(): string;
  }
}

const SITE_ADDRESS = "https://contoso.sharepoint.com/sites/Financeiro";
const USER = "ana.souza@contoso.com";
const DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

let fake: Awaited<ReturnType<typeof startFakeServices>>;
let server: PageServer | undefined;
let browser: Browser | undefined;
let page: Page;

beforeAll(async () => {
  fake = await startFakeServices({ fixture: previewFixture() as unknown });
  ({ server, browser, page } = await openAppHarness(fake));
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await fake.stop();
});

function row(name: string) {
  return page.locator(".library-browser .entry-row", {
    has: page.getByRole("button", { name, exact: true }),
  });
}

async function fromRowMenu(name: string, entry: string): Promise<void> {
  // A toast in the lower right corner can cover the row's buttons; they last 5 seconds.
  await expect.poll(() => page.locator(".toast").count(), { timeout: 60_000 }).toBe(0);
  await row(name).hover();
  await row(name)
    .getByRole("button", { name: `Mais ações para ${name}` })
    .click();
  await page.getByRole("menu").getByRole("menuitem", { name: entry }).click();
}

describe("preview, versions and sharing in Chromium against the fake tenant", () => {
  it(
    "moves through the gallery, shows a PDF, restores a version and shares with a named address",
    { timeout: 300_000 },
    async () => {
      if (server === undefined) throw new Error("no page server");
      await page.goto(server.url);
      await signInAndConnect(page, USER, SITE_ADDRESS);
      await page.getByRole("button", { name: "Entendi, vamos lá!" }).click();
      await row("Galeria 1.png").waitFor();

      // The gallery holds the listing's images: foto.jpg and the three pictures, by name.
      await fromRowMenu("Galeria 1.png", "Pré-visualizar");
      const gallery = page.getByRole("dialog", { name: "Galeria 1.png" });
      await expect.poll(() => gallery.textContent()).toContain("2 de 4");
      const picture = gallery.getByRole("img", { name: "Galeria 1.png" });
      await expect
        .poll(() => picture.evaluate((img) => (img as HTMLImageElement).naturalWidth))
        .toBe(2);
      await page.keyboard.press("ArrowRight");
      const second = page.getByRole("dialog", { name: "Galeria 2.png" });
      await expect.poll(() => second.textContent()).toContain("3 de 4");
      await page.keyboard.press("ArrowLeft");
      await page.keyboard.press("ArrowLeft");
      await expect
        .poll(() => page.getByRole("dialog", { name: "foto.jpg" }).textContent())
        .toContain("1 de 4");
      expect(await page.getByRole("button", { name: "Imagem anterior" }).isDisabled()).toBe(true);
      await page.keyboard.press("Escape");
      await page.getByRole("dialog", { name: "foto.jpg" }).waitFor({ state: "detached" });

      await fromRowMenu("Relatório.pdf", "Pré-visualizar");
      const pdf = page
        .getByRole("dialog", { name: "Relatório.pdf" })
        .locator('iframe[title="Relatório.pdf"]');
      await expect.poll(() => pdf.getAttribute("src")).toMatch(/^blob:/);
      await page.getByRole("button", { name: "Fechar" }).click();

      // An Office document goes through the Graph preview, framed from the fake's own page.
      await fromRowMenu("Plano.docx", "Pré-visualizar");
      const frame = page.frameLocator('iframe[name^="brivanta-office-preview-"]');
      await expect
        .poll(() => frame.locator("#preview-document h1").textContent())
        .toBe("Plano.docx");
      await page.getByRole("button", { name: "Fechar" }).click();

      await fromRowMenu("Ata.txt", "Histórico de versões");
      const history = page.getByRole("dialog", { name: /Histórico de versões — Ata\.txt/ });
      await history.getByText("Versão 1.0").waitFor();
      await history
        .locator("li", { hasText: "Versão 1.0" })
        .getByRole("button", { name: "Restaurar" })
        .click();
      await page
        .getByRole("dialog", { name: "Restaurar versão" })
        .getByRole("button", { name: "Confirmar" })
        .click();
      await expect
        .poll(() => page.locator(".toast").allTextContents(), { timeout: 30_000 })
        .toContainEqual(expect.stringContaining('criado novo arquivo "Ata (versão 1.0).txt"'));
      // The open dialog hides the rest of the page from the accessibility tree.
      await history.getByRole("button", { name: "Fechar" }).click();
      await row("Ata (versão 1.0).txt").waitFor();
      const restored = (await fake.item({
        drive: DRIVE,
        path: "/Ata (versão 1.0).txt",
        id: undefined,
      })) as { content: { size: number } };
      expect(restored.content.size).toBe(Buffer.byteLength("primeira versão"));

      await fromRowMenu("notas.txt", "Compartilhar");
      const share = page.getByRole("dialog", { name: "Compartilhar" });
      await share.getByLabel("E-mail do destinatário").fill("bruno.lima@contoso.com");
      await share.getByLabel("E-mail do destinatário").press("Enter");
      await share.getByRole("button", { name: "Compartilhar" }).click();
      await share.waitFor({ state: "detached" });
      const log = (await fake.requestLog()) as { method: string; path: string; status: number }[];
      expect(
        log.some((e) => e.method === "POST" && e.path.endsWith("/createLink") && e.status === 201),
      ).toBe(true);
      const link = await page.evaluate(() => window.e2eClipboard());
      expect(link).toMatch(/^https:\/\/contoso\.sharepoint\.com\/:u:\/s\/Financeiro\/E/);

      await fromRowMenu("notas.txt", "Copiar link");
      await expect
        .poll(() => page.evaluate(() => window.e2eClipboard()))
        .toBe("https://contoso.sharepoint.com/sites/Financeiro/Shared%20Documents/notas.txt");
    },
  );

  it("shows a picture the engine cannot decode as the placeholder, not a broken image", async () => {
    // The page as the first test left it. A damaged JPEG lands in the library meanwhile.
    const put = await fetch(`${fake.graphRoot}/drives/${DRIVE}/root:/Danificada.jpg:/content`, {
      method: "PUT",
      headers: { authorization: `Bearer ${fake.accessToken}`, "content-type": "image/jpeg" },
      body: "não é uma imagem",
    });
    expect(put.status).toBe(201);
    await page.keyboard.press("F5");
    await row("Danificada.jpg").waitFor();

    await fromRowMenu("Danificada.jpg", "Pré-visualizar");
    const dialog = page.getByRole("dialog", { name: "Danificada.jpg" });
    await expect.poll(() => dialog.textContent()).toContain("Pré-visualização não carregada.");
    expect(await dialog.getByRole("img").count()).toBe(0);
    expect(await dialog.locator(".preview-placeholder-box").textContent()).toBe("JPG");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });
});
