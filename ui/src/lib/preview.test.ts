import { describe, expect, it } from "vitest";
import {
  clampZoom,
  displayTypeOf,
  galleryPosition,
  isFrameableAddress,
  placeholderLabel,
  previewFrameName,
  previewTargetOf,
  readPostParameters,
  thumbnailAddress,
} from "./preview";

describe("reading the preview service's reply", () => {
  it.each([
    [
      { getUrl: "https://x.sharepoint.com/p" },
      { method: "get", address: "https://x.sharepoint.com/p" },
    ],
    [
      { getUrl: "https://a/g", postUrl: "https://a/p", postParameters: '{"a":"x"}' },
      { method: "get", address: "https://a/g" },
    ],
    [
      { postUrl: "https://a/p", postParameters: '{"a": "x", "n": 5, "z": null}' },
      {
        method: "post",
        address: "https://a/p",
        parameters: [
          ["a", "x"],
          ["n", "5"],
        ],
      },
    ],
    [
      { getUrl: 5, postUrl: "https://a/p", postParameters: '{"b":true}' },
      { method: "post", address: "https://a/p", parameters: [["b", "true"]] },
    ],
    [{ postUrl: "https://a/p", postParameters: "{not json" }, undefined],
    [{ postUrl: "https://a/p", postParameters: '{"z":null}' }, undefined],
    [{ postUrl: "https://a/p" }, undefined],
    [{}, undefined],
    [null, undefined],
  ])("%j gives %j", (reply, target) => {
    expect(previewTargetOf(reply)).toEqual(target);
  });

  it.each([
    ["", undefined],
    ["   ", undefined],
    ["[1,2]", undefined],
    ['"text"', undefined],
    ['{"":"x","k":"v"}', [["k", "v"]]],
    [' {"o":{"p":1}} ', [["o", '{"p":1}']]],
  ])("postParameters %j", (value, fields) => {
    expect(readPostParameters(value)).toEqual(fields);
  });
});

describe("which preview addresses may be framed", () => {
  const release = ["https://*.sharepoint.com", "https://view.officeapps.live.com"];
  it.each([
    ["https://contoso.sharepoint.com/_layouts/15/embed.aspx", release, true],
    ["https://CONTOSO.SharePoint.com/x", release, true],
    ["https://view.officeapps.live.com/op/view.aspx", release, true],
    ["http://contoso.sharepoint.com/x", release, false],
    ["https://sharepoint.com/x", release, false],
    ["https://contoso.sharepoint.com.evil.example/x", release, false],
    ["https://evil.example/?h=.sharepoint.com", release, false],
    ["https://user:pw@contoso.sharepoint.com/x", release, false],
    ["https://other.officeapps.live.com/x", release, false],
    ["javascript:alert(1)", release, false],
    ["not an address", release, false],
    ["http://localhost:17801/_preview/1", ["http://localhost:17801"], true],
    ["http://localhost:17802/_preview/1", ["http://localhost:17801"], false],
    ["http://127.0.0.1:17801/_preview/1", ["http://localhost:17801"], false],
  ])("%s", (address, sources, allowed) => {
    expect(isFrameableAddress(address, sources)).toBe(allowed);
  });
});

describe("the type content from a blob is shown with", () => {
  it.each([
    ["application/pdf", "application/pdf"],
    ["text/plain;charset=utf-8", "text/plain;charset=utf-8"],
    ["image/png", "image/png"],
    ["IMAGE/JPEG", "IMAGE/JPEG"],
    ["image/x-icon", "image/x-icon"],
    ["image/avif", "image/avif"],
    ["image/svg+xml", "text/plain"],
    ["text/html", "text/plain"],
    ["application/xhtml+xml", "text/plain"],
    ["application/octet-stream", "text/plain"],
    ["", "text/plain"],
  ])("%j → %j", (type, shown) => {
    expect(displayTypeOf(type)).toBe(shown);
  });
});

describe("small preview rules", () => {
  it("labels the placeholder by the extension", () => {
    expect([
      placeholderLabel("a.b.docx"),
      placeholderLabel("LEIA"),
      placeholderLabel("x."),
    ]).toEqual(["DOCX", "FILE", "FILE"]);
  });

  it("takes the first present thumbnail address of the first set", () => {
    expect(
      thumbnailAddress([
        { large: { url: "https://t/L" }, small: { url: "https://t/S" } },
        { source: { url: "https://t/X" } },
      ]),
    ).toBe("https://t/L");
    expect(
      thumbnailAddress([{ source: { url: "javascript:x" }, medium: { url: "https://t/M" } }]),
    ).toBe("https://t/M");
    expect(thumbnailAddress(undefined)).toBeUndefined();
  });

  it("clamps the zoom to 1 … 6 with two decimals", () => {
    let zoom = 1;
    for (let i = 0; i < 21; i += 1) zoom = clampZoom(zoom + 0.25);
    expect(zoom).toBe(6);
    expect(clampZoom(1.2 - 0.2)).toBe(1);
    expect(clampZoom(1 + 0.2 + 0.2 + 0.2)).toBe(1.6);
    expect(clampZoom(0.5)).toBe(1);
  });

  it("names each frame from a random fraction", () => {
    expect(previewFrameName(() => 0.5)).toBe("brivanta-office-preview-i");
  });

  it("finds an image's place in the gallery, never a non-image's", () => {
    const images = [{ id: "a" }, { id: "b" }];
    expect(galleryPosition({ id: "b", kind: "image" }, images)).toBe(1);
    expect(galleryPosition({ id: "c", kind: "image" }, images)).toBe(-1);
    expect(galleryPosition({ id: "a", kind: "file", mimeType: "application/pdf" }, images)).toBe(
      -1,
    );
    expect(galleryPosition({ id: "a", kind: "file", mimeType: "image/png" }, undefined)).toBe(-1);
  });
});
