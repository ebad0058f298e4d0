import { describe, expect, it } from "vitest";
import { httpLink } from "./links";

describe("httpLink", () => {
  it.each<[unknown, string | undefined]>([
    [
      "https://contoso.sharepoint.com/sites/F/Doc.docx",
      "https://contoso.sharepoint.com/sites/F/Doc.docx",
    ],
    ["http://localhost:17801/x", "http://localhost:17801/x"],
    ["javascript:alert(1)", undefined],
    ["JaVaScRiPt:alert(1)", undefined],
    ["data:text/html,<b>x</b>", undefined],
    ["file:///etc/passwd", undefined],
    ["//evil.example/x", undefined],
    ["/sites/F", undefined],
    ["", undefined],
    [42, undefined],
    [null, undefined],
  ])("%j → %j", (value, link) => {
    expect(httpLink(value)).toBe(link);
  });
});
