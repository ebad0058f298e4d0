// Proves the hooks rules fire, using the very rule objects the project's ESLint configuration
// is built from.
import { Linter } from "eslint";
import path from "node:path";
import tseslint from "typescript-eslint";
import { describe, expect, it } from "vitest";
import projectConfig from "../eslint.config.js";
import hooks from "../lint/hooks.js";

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
  ...hooks,
];

function violations(code: string): string[] {
  return linter
    .verify(code, config, path.join(root, "src/views/browser/useSomething.ts"))
    .map((message) => message.ruleId ?? `fatal: ${message.message}`);
}

describe("the latest-value ref rule", () => {
  it("is part of the project's ESLint configuration", () => {
    expect(projectConfig).toEqual(expect.arrayContaining(hooks));
  });

  it.each([
    ["useEffect(() => { latest.current = options; });"],
    ["useEffect(() => { latest.current = options; }, [options]);"],
    ["useEffect(() => { a.current = x; b.current = { y, z }; });"],
    ["useLayoutEffect(() => { shown.current = { folderId, loadFolder }; });"],
    ["React.useEffect(() => { latest.current = value; });"],
    ["useEffect(() => (latest.current = value));"],
    ["useEffect(function () { latest['current'] = value; });"],
  ])("flags an effect that only copies values into refs: %s", (code) => {
    expect(violations(code)).toEqual(["brivanta/latest-value-ref"]);
  });

  it.each([
    [
      "useEffect(() => { const c = new AbortController(); shown.current = c; return () => c.abort(); }, []);",
    ],
    ["useEffect(() => { timer.current = setTimeout(tick, 100); });"],
    ["useEffect(() => { controller.current = new AbortController(); }, [folder]);"],
    ["useEffect(() => { latest.current = value; start(); });"],
    ["useEffect(() => { if (open) latest.current = value; });"],
    ["useEffect(() => { count += 1; });"],
    ["useEffect(() => {});"],
    ["useLatest(latest, value);"],
  ])("lets pass an effect that does more, or makes what it keeps: %s", (code) => {
    expect(violations(code)).toEqual([]);
  });
});
