import { describe, expect, it } from "vitest";
import { LOADING, SEARCHING } from "./list/BrowserContent";
import { statusLine, type StatusInput } from "./statusLine";

const QUIET: StatusInput = {
  error: null,
  busy: false,
  listed: 3,
  searchResults: null,
  accountName: "",
};

describe("statusLine", () => {
  it.each<[string, Partial<StatusInput>, string]>([
    ["the folder's count", {}, "3 itens"],
    [
      "the account after the count",
      { accountName: "ana@contoso.com" },
      "3 itens • ana@contoso.com",
    ],
    ["a failure with nothing listed", { error: "Sem acesso", listed: 0 }, "Sem acesso"],
    ["a failure over a listing keeps the count", { error: "Sem acesso", busy: true }, "3 itens"],
    ["loading with nothing listed", { busy: true, listed: 0 }, LOADING],
    ["searching with nothing listed", { busy: true, listed: 0, searchResults: 0 }, SEARCHING],
    ["the results shown, not the listed", { listed: 9, searchResults: 4 }, "4 resultado(s)"],
    ["a failure before loading", { error: "Falhou", busy: true, listed: 0 }, "Falhou"],
  ])("%s", (_name, input, line) => {
    expect(statusLine({ ...QUIET, ...input })).toBe(line);
  });
});
