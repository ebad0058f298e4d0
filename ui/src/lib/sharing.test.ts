import { describe, expect, it } from "vitest";
import {
  diagExtension,
  endOfDayIso,
  errorSummary,
  escapeHtmlText,
  identityKind,
  identityMatches,
  identityOf,
  isValidEmail,
  linkTypeOf,
  mergeSuggestions,
  permissionSummary,
  permissionsOverview,
  readRecentEmails,
  recentMatches,
  recipientsMissingFrom,
  redactAddresses,
  searchableText,
  splitAddresses,
  updatedRecentEmails,
  type ShareRequest,
} from "./sharing";

const request = (fields: Partial<ShareRequest>): ShareRequest => ({
  emails: [],
  shareWithOrganization: false,
  readOnly: true,
  blockDownload: false,
  anyone: false,
  ...fields,
});

describe("addresses", () => {
  it.each([
    ["ana@contoso.com", true],
    ["  ana@contoso.com ", true],
    ["a.b@mail.contoso.com.br", true],
    ["ana@contoso", false],
    ["ana contoso@x.com", false],
    ["@contoso.com", false],
    ["ana@@contoso.com", false],
    ["", false],
  ])("%j valid: %s", (address, valid) => {
    expect(isValidEmail(address)).toBe(valid);
  });

  it("splits typed text at blanks, commas and semicolons", () => {
    expect(splitAddresses(" a@x.com,b@y.com;;  c@z.com\n")).toEqual([
      "a@x.com",
      "b@y.com",
      "c@z.com",
    ]);
    expect(splitAddresses(" ,; ")).toEqual([]);
  });

  it("asks the directory only about 2 characters or more without a blank", () => {
    expect([searchableText("a"), searchableText(" be "), searchableText("be c")]).toEqual([
      undefined,
      "be",
      undefined,
    ]);
  });

  it("writes the chosen day's end in UTC", () => {
    const iso = endOfDayIso("2030-01-15");
    expect(iso).toBe(new Date(2030, 0, 15, 23, 59, 59).toISOString());
    expect(endOfDayIso("")).toBeUndefined();
  });

  it("escapes the item's name for the invitation", () => {
    expect(escapeHtmlText(`A&B <"x"> 'y'`)).toBe("A&amp;B &lt;&quot;x&quot;&gt; &#039;y&#039;");
  });
});

describe("link types", () => {
  it.each([
    [{ anyone: true }, "view"],
    [{ anyone: true, readOnly: false }, "edit"],
    [{ anyone: true, blockDownload: true }, "view"],
    [{ blockDownload: true }, "blocksDownload"],
    [{}, "view"],
    [{ readOnly: false }, "edit"],
  ])("%j → %s", (fields, type) => {
    expect(linkTypeOf(request(fields))).toBe(type);
  });
});

describe("recent addresses", () => {
  it("keeps old entries in place, appends new ones once and stops at 50", () => {
    expect(
      updatedRecentEmails([" a@x.com", "B@x.com"], ["b@x.com", "c@x.com", "", "C@X.com"]),
    ).toEqual(["a@x.com", "B@x.com", "c@x.com"]);
    const full = Array.from({ length: 50 }, (_, n) => `p${String(n)}@x.com`);
    expect(updatedRecentEmails(full, ["new@x.com"])).toEqual(full);
    expect(updatedRecentEmails(full.slice(0, 49), ["new@x.com", "more@x.com"]).at(-1)).toBe(
      "new@x.com",
    );
  });

  it.each([
    [null, []],
    ["not json", []],
    ['{"a":1}', []],
    ['["a@x.com", 5, " ", " b@x.com "]', ["a@x.com", "b@x.com"]],
  ])("reads %j", (raw, list) => {
    expect(readRecentEmails(raw)).toEqual(list);
  });

  it("suggests recent matches first, then directory results not yet listed, 10 at most", () => {
    const recent = recentMatches(["Bruno@x.com", "ana@y.com", "bru2@x.com"], "BRU");
    expect(recent).toEqual(["Bruno@x.com", "bru2@x.com"]);
    expect(recentMatches(["bruno@x.com"], "b")).toEqual([]);
    const merged = mergeSuggestions(recent, [
      { address: "bruno@x.com", name: "Bruno" },
      { address: "brenda@x.com", name: "Brenda" },
    ]);
    expect(merged).toEqual([
      { address: "Bruno@x.com", source: "recent" },
      { address: "bru2@x.com", source: "recent" },
      { address: "brenda@x.com", name: "Brenda", source: "graph" },
    ]);
    const many = Array.from({ length: 12 }, (_, n) => ({ address: `g${String(n)}@x.com` }));
    expect(mergeSuggestions(recent, many)).toHaveLength(10);
  });
});

describe("identities on a created link", () => {
  it.each([
    [{ group: { displayName: "Donos" } }, "grupo"],
    [
      { siteUser: { loginName: "i:0#.f|membership|fora_ex.org#ext#@c.onmicrosoft.com" } },
      "convidado (guest)",
    ],
    [{ siteUser: { loginName: "urn%3aspo%3aguest#a@b.c" } }, "externo sem conta"],
    [{ user: { id: "1", email: "a@b.c" } }, "conta do diretorio"],
    [{ siteUser: { loginName: "x" } }, "desconhecido"],
  ])("%j is %s", (value, kind) => {
    const identity = identityOf(value);
    expect(identity && identityKind(identity)).toBe(kind);
  });

  it("finds recipients by address or guest login, and lists the missing ones", () => {
    const permission = {
      grantedToIdentitiesV2: [
        { user: { email: "Bruno@Contoso.com" } },
        { siteUser: { loginName: "i:0#.f|membership|fora_exemplo.org#ext#@c.onmicrosoft.com" } },
      ],
    };
    expect(
      recipientsMissingFrom(permission, ["bruno@contoso.com", "fora@exemplo.org", "novo@x.com"]),
    ).toEqual(["novo@x.com"]);
    expect(identityMatches({ isGroup: false }, "a@b.c")).toBe(false);
    expect(
      recipientsMissingFrom({ grantedToIdentities: [{ user: { email: "a@b.c" } }] }, ["a@b.c"]),
    ).toEqual([]);
  });
});

describe("the diagnostic record never holds a link's address", () => {
  it("reduces link addresses in permissions and errors to their host", () => {
    const summary = permissionSummary({
      id: "p1",
      roles: ["read"],
      link: {
        scope: "anonymous",
        type: "view",
        webUrl: "https://contoso.sharepoint.com/:w:/s/F/EsecretToken?e=abc",
      },
      grantedToIdentitiesV2: [{ user: { email: "a@b.c", displayName: "A" } }],
      inheritedFrom: {},
    });
    expect(summary).toMatchObject({
      herdada: false,
      link: { escopo: "anonymous", url: "https://contoso.sharepoint.com/[link]" },
      pessoasNoLink: [{ email: "a@b.c", nome: "A" }],
    });
    expect(JSON.stringify(summary)).not.toContain("secret");
    const error = errorSummary(
      Object.assign(
        new Error("refused https://contoso.sharepoint.com/:b:/s/F/Etoken123?tempauth=xyz now"),
        {
          status: 403,
          code: "accessDenied",
        },
      ),
    );
    expect(error).toEqual({
      status: 403,
      code: "accessDenied",
      message: "refused https://contoso.sharepoint.com/[link] now",
    });
    expect(redactAddresses("x".repeat(10))).toBe("xxxxxxxxxx");
    expect(errorSummary(new Error("y".repeat(500))).message).toHaveLength(400);
  });

  it("counts inherited permissions and summarises the first 40 own ones", () => {
    const own = Array.from({ length: 45 }, (_, n) => ({ id: String(n) }));
    const overview = permissionsOverview({
      value: [{ id: "o", inheritedFrom: { path: "/" } }, ...own],
      truncated: true,
    });
    expect(overview).toMatchObject({ total: 46, herdadas: 1, incompleta: true });
    expect("proprias" in overview && overview.proprias).toHaveLength(40);
  });

  it("keeps a short extension only", () => {
    expect([diagExtension("a.DOCX"), diagExtension("a.toolongext"), diagExtension("a")]).toEqual([
      "docx",
      undefined,
      undefined,
    ]);
  });
});
