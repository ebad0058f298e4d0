import { describe, expect, it } from "vitest";
import {
  hostUploadSaysNameTaken,
  hostUploadSaysNotFound,
  isNameConflict,
  isNotFound,
} from "./errors";

describe("the host's upload failure texts", () => {
  // The host's words reach these as text only; the error helpers read status and codes first, so
  // some texts the upload reads as gone or taken are, as a plain error, neither.
  it.each<[string, boolean, boolean]>([
    ['Upload failed [404]: {"error":{"code":"itemNotFound"}}', true, false],
    ["Upload failed [404]", true, false],
    ["HTTP 404 Not Found", true, false],
    ["The resource could not be found.", true, false],
    ['Upload failed [409]: {"error":{"code":"nameAlreadyExists"}}', false, true],
    ["Upload failed [409]: alreadyExists", false, true],
    ["An item with the same name already exists", false, true],
    ["O arquivo já existe", false, true],
    ['Upload failed [403]: {"error":{"code":"accessDenied"}}', false, false],
    ["connection reset", false, false],
  ])("%s: gone %s, taken %s", (message, gone, taken) => {
    expect(hostUploadSaysNotFound(message)).toBe(gone);
    expect(hostUploadSaysNameTaken(message)).toBe(taken);
  });

  it("read words the error helpers leave to status and codes", () => {
    expect(hostUploadSaysNotFound("Upload failed [404]")).toBe(true);
    expect(isNotFound(new Error("Upload failed [404]"))).toBe(false);
    expect(hostUploadSaysNameTaken("Upload failed [409]: alreadyExists")).toBe(true);
    expect(isNameConflict(new Error("Upload failed [409]: alreadyExists"))).toBe(false);
  });
});
