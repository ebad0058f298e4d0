// Proves the layering rules fire, using the very rule objects the project's
// ESLint configuration is built from.
import { Linter } from "eslint";
import path from "node:path";
import tseslint from "typescript-eslint";
import { describe, expect, it } from "vitest";
import projectConfig from "../eslint.config.js";
import layering from "../lint/layering.js";

const root = path.resolve(import.meta.dirname, "..");
const linter = new Linter({ cwd: root });
const config: Linter.Config[] = [
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: {
      parser: tseslint.parser,
      parserOptions: { ecmaFeatures: { jsx: true } },
    },
  },
  ...layering,
];

function violations(file: string, code: string): string[] {
  return linter
    .verify(code, config, path.join(root, file))
    .map((message) => message.ruleId ?? `fatal: ${message.message}`);
}

describe("layering rules", () => {
  it("are part of the project's ESLint configuration", () => {
    expect(projectConfig).toEqual(expect.arrayContaining(layering));
  });

  it.each([
    ["window.webkit.messageHandlers.x.postMessage({})"],
    ["window['webkit'];"],
    ["webkit.messageHandlers;"],
    ["const info = window.__BRIVANTA_HOST__;"],
    ["window.__brivantaDispatch = () => {};"],
    ["window.postMessage({ __brivanta: 'invoke', id: 1 }, '*');"],
    ["const key = '__BRIVANTA_HOST__'; window[key];"],
  ])("outside src/host/, flag %s", (code) => {
    expect(violations("src/App.tsx", code)).not.toEqual([]);
    expect(violations("src/host/transport.ts", code)).toEqual([]);
  });

  it.each([
    ["import { invoke } from '../host';", "no-restricted-imports"],
    ["import { invoke } from '../host/transport';", "no-restricted-imports"],
    ["import { installFakeHost } from '../../src/host/fake';", "no-restricted-imports"],
    ["export const w = window.innerWidth;", "no-restricted-globals"],
    ["export const t = document.title;", "no-restricted-globals"],
  ])("in src/lib/, flag %s", (code, rule) => {
    expect(violations("src/lib/health.ts", code)).toContain(rule);
    expect(violations("src/App.tsx", code)).toEqual([]);
  });

  it("let src/lib/ import its neighbours and names that only look alike", () => {
    const code =
      "import { x } from './hostname';\nimport { y } from './health';\nexport const z = x + y;";
    expect(violations("src/lib/other.ts", code)).toEqual([]);
  });
});
