import { describe, expect, it } from "vitest";
import {
  EMPTY_SITE_INPUT,
  SITE_NOT_FOUND,
  carriesSimulationMarker,
  mailDomain,
  nextLibrarySort,
  resolveSite,
  siteTarget,
  sortLibraries,
  type SiteLookup,
} from "./sites";

const M = "hsdhwzpo-nlz-cydwogav";

describe("siteTarget and the no-access simulation marker", () => {
  it.each([
    [`https://c.sharepoint.com/sites/fin/teste#${M}`, "https://c.sharepoint.com/sites/fin", true],
    [
      `https://c.sharepoint.com/sites/fin/TESTE/#a&${M}`,
      "https://c.sharepoint.com/sites/fin/",
      true,
    ],
    [`https://c.sharepoint.com/sites/fin#x;${M}`, "https://c.sharepoint.com/sites/fin", true],
    [
      `https://c.sharepoint.com/sites/fin/teste2#${M}`,
      "https://c.sharepoint.com/sites/fin/teste2",
      true,
    ],
    [
      "https://c.sharepoint.com/sites/fin/teste#other",
      "https://c.sharepoint.com/sites/fin/teste",
      false,
    ],
    [`https://c.sharepoint.com/sites/fin#${M}x`, "https://c.sharepoint.com/sites/fin", false],
    ["http://[bad/teste/", "http://[bad", false],
    ["site-id,with,commas", "site-id,with,commas", false],
    [`site#${M}`, `site#${M}`, false],
  ])("%s → %s (simulate %s)", (input, target, simulate) => {
    expect(siteTarget(input)).toEqual({ target, simulate });
  });

  it("recognises a saved address that carries the marker", () => {
    expect(carriesSimulationMarker(`https://c/sites/fin#${M}`)).toBe(true);
    expect(carriesSimulationMarker(`https://c/sites/fin?${M}`)).toBe(false);
    expect(carriesSimulationMarker(undefined)).toBe(false);
  });
});

describe("resolveSite", () => {
  function lookup(found: { id: string; name: string; webUrl?: string } | Error) {
    const asked: string[] = [];
    const answer = (what: string) => {
      asked.push(what);
      return found instanceof Error ? Promise.reject(found) : Promise.resolve(found);
    };
    const graph: SiteLookup = {
      getSiteByUrl: (address) => answer(`url ${address}`),
      getSiteById: (id) => answer(`id ${id}`),
    };
    return { graph, asked };
  }

  it("asks by address or by id and names the site by the given name first", async () => {
    const byUrl = lookup({ id: "s1", name: "Finanças", webUrl: "https://c/sites/fin" });
    await expect(
      resolveSite(byUrl.graph, "  https://c/sites/fin#top ", " Meu site "),
    ).resolves.toEqual({
      site: { id: "s1", name: "Meu site", webUrl: "https://c/sites/fin" },
      simulate: false,
    });
    expect(byUrl.asked).toEqual(["url https://c/sites/fin"]);

    const byId = lookup({ id: "s2", name: "RH" });
    await expect(resolveSite(byId.graph, "s2", "  ")).resolves.toEqual({
      site: { id: "s2", name: "RH" },
      simulate: false,
    });
    expect(byId.asked).toEqual(["id s2"]);
  });

  it("keeps the typed address of a simulated site", async () => {
    const { graph, asked } = lookup({ id: "s1", name: "Fin", webUrl: "https://c/sites/fin" });
    const input = `https://c/sites/fin/teste#${M}`;
    await expect(resolveSite(graph, input)).resolves.toEqual({
      site: { id: "s1", name: "Fin", webUrl: input },
      simulate: true,
    });
    expect(asked).toEqual(["url https://c/sites/fin"]);
  });

  it("refuses an empty input without asking, and hides Graph's failure text", async () => {
    const { graph, asked } = lookup(new Error("403 <b>Forbidden</b>"));
    await expect(resolveSite(graph, "   ")).rejects.toThrow(EMPTY_SITE_INPUT);
    expect(asked).toEqual([]);
    await expect(resolveSite(graph, "https://c/sites/x")).rejects.toThrow(SITE_NOT_FOUND);
  });
});

describe("library order and mail domains", () => {
  const libs = [
    { id: "1", name: "Évora" },
    { id: "2", name: "alpha" },
    { id: "3", name: "Beta" },
  ];

  it("cycles none → asc → desc → none and sorts ignoring case and accents", () => {
    expect(nextLibrarySort("none")).toBe("asc");
    expect(nextLibrarySort("asc")).toBe("desc");
    expect(nextLibrarySort("desc")).toBe("none");
    expect(sortLibraries(libs, "none").map((l) => l.id)).toEqual(["1", "2", "3"]);
    expect(sortLibraries(libs, "asc").map((l) => l.id)).toEqual(["2", "3", "1"]);
    expect(sortLibraries(libs, "desc").map((l) => l.id)).toEqual(["1", "3", "2"]);
  });

  it.each([
    [" Ana@Brivanta.com.br ", "brivanta.com.br"],
    ["ana@x@brivanta.com.br", ""],
    ["ana", ""],
    ["ana@", ""],
  ])("mailDomain(%j) = %j", (address, domain) => {
    expect(mailDomain(address)).toBe(domain);
  });
});
