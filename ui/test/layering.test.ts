// Proves the layering rules fire, using the very rule objects the project's
// ESLint configuration is built from.
import { Linter } from "eslint";
import { readdirSync } from "node:fs";
import path from "node:path";
import tseslint from "typescript-eslint";
import { describe, expect, it } from "vitest";
import projectConfig from "../eslint.config.js";
import layering, { BROWSER_LAYERS, PAGE_LAYERS } from "../lint/layering.js";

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

function layerMessages(file: string, code: string): string[] {
  return linter
    .verify(code, config, path.join(root, file))
    .filter((message) => message.ruleId === "layering/order")
    .map((message) => message.message);
}

const ORDER = "layering/order";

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
    ["window.dispatchEvent(new CustomEvent('brivanta:invoke', { detail: '1 {}' }));"],
    ["window.addEventListener('brivanta:reply', () => {});"],
    ["const key = '__BRIVANTA_HOST__'; window[key];"],
  ])("outside src/host/, flag %s", (code) => {
    expect(violations("src/App.tsx", code)).not.toEqual([]);
    expect(violations("src/host/transport.ts", code)).toEqual([]);
  });

  it.each([
    ["import { invoke } from '../host';", "@typescript-eslint/no-restricted-imports"],
    ["import { invoke } from '../host/transport';", "@typescript-eslint/no-restricted-imports"],
    [
      "import { installFakeHost } from '../../src/host/fake';",
      "@typescript-eslint/no-restricted-imports",
    ],
    ["export const w = window.innerWidth;", "no-restricted-globals"],
    ["export const t = document.title;", "no-restricted-globals"],
  ])("in src/lib/, flag %s", (code, rule) => {
    expect(violations("src/lib/names.ts", code)).toContain(rule);
    expect(violations("src/services/log.ts", code)).toEqual([]);
  });

  it.each([
    ["src/App.tsx", "import { invoke } from './host';"],
    ["src/views/browser/LibraryBrowser.tsx", "import { listen } from '../../host';"],
    ["src/screens/LoginScreen.tsx", "import { invoke } from '../host/transport';"],
    ["src/dialogs/UpdateDialog.tsx", "import { updater } from '../host/shell';"],
  ])("outside src/services/, flag calling the host from %s", (file, code) => {
    expect(violations(file, code)).toContain("@typescript-eslint/no-restricted-imports");
    expect(violations("src/services/desktop.ts", code)).toEqual([]);
    // Tests may call the host (here from a view's subfolder, where no path names another view).
    expect(violations("src/views/browser/list/entryViews.test.tsx", code)).toEqual([]);
  });

  it("let every file import the host's types", () => {
    const code = "import type { CommandName } from '../host';\nexport type N = CommandName;";
    expect(violations("src/views/header/HeaderBar.tsx", code)).toEqual([]);
    expect(violations("src/lib/hostSync.ts", code)).toEqual([]);
  });

  it.each([
    ["src/App.tsx", "import { x } from './views/browser/entries';"],
    ["src/dialogs/items/moveItems.ts", "import { x } from '../../views/browser/names';"],
  ])("flag reaching into a view's parts from %s", (file, code) => {
    expect(violations(file, code)).toContain("no-restricted-imports");
    expect(violations(file, "import { x } from './views/browser';")).toEqual([]);
  });

  it.each([
    ["src/views/selection/SelectionBar.tsx", "../browser/list/EntryList", "../browser"],
    ["src/views/browser/LibraryBrowser.tsx", "../share/useSharing", "../share"],
    ["src/views/browser/list/EntryList.tsx", "../../share/useSharing", "../../share"],
    ["src/views/browser/list/entryViews.test.tsx", "../../share/useSharing", "../../share"],
  ])("flag climbing into a neighbouring view's parts from %s", (file, part, face) => {
    expect(violations(file, `import { x } from '${part}';`)).toContain("no-restricted-imports");
    expect(violations(file, `import { x } from '${face}';`)).toEqual([]);
  });

  it.each([
    ["src/views/browser/navigation/state.ts", "../search/search"],
    ["src/views/browser/drops/useMoves.tsx", "../actions/entryMenus"],
    ["src/views/browser/actions/useEntryActions.ts", "../list/EntryList"],
    ["src/views/browser/list/EntryList.tsx", "../LibraryBrowser"],
    ["src/views/browser/list/EntryList.tsx", ".."],
    ["src/views/browser/keys/keyActions.ts", "../../share/useSharing"],
    ["src/views/browser/search/search.ts", "../../../views/browser/list/entryParts"],
  ])("flag a browser concern in %s importing %s, which sits above it", (file, source) => {
    expect(violations(file, `import { x } from '${source}';`)).toContain("no-restricted-imports");
  });

  it("let a browser concern import the concerns below it, and its tests anything of the browser", () => {
    const below = [
      "import { a } from './rowWindow';",
      "import { b } from '../drops/dropTargets';",
      "import { c } from '../navigation/history';",
      "import { d } from '../../share';",
      "import { e } from '../../../lib/graph';",
    ].join("\n");
    expect(violations("src/views/browser/list/EntryList.tsx", below)).toEqual([]);
    const test = "import { a } from '../testProps';\nimport { b } from '../list/EntryList';";
    expect(violations("src/views/browser/drops/moves.test.tsx", test)).toEqual([]);
  });

  it("know every concern folder of the browser", () => {
    const folders = readdirSync(path.join(root, "src/views/browser"), { withFileTypes: true })
      .filter((item) => item.isDirectory())
      .map((item) => item.name);
    expect(BROWSER_LAYERS.flat().sort()).toEqual(folders.sort());
  });

  it.each([
    ["import { MoveToDialog } from '../dialogs/items';"],
    ["import type { ConflictDialogProps } from '../dialogs/items/ConflictDialog';"],
    ["import { useSharing } from '../views/share';"],
  ])("flag a service that imports what sits above it: %s", (code) => {
    expect(violations("src/services/pastedFiles.ts", code)).toContain(ORDER);
    expect(violations("src/appHooks/pageEffects.ts", code)).not.toContain(ORDER);
    expect(violations("src/services/auth.test.tsx", code)).toEqual([]);
  });

  // One row of PAGE_LAYERS each: a file of the row, imports it may not make (a row above, or a
  // neighbour in its own row), and imports it may (its own folder, the rows below, config.ts).
  it.each([
    ["src/host/transport.ts", ["../lib/text", "../services/log", "../App"], ["./protocol"]],
    [
      "src/lib/moves.ts",
      ["../services/transfers", "../hooks/useLatest", "../dialogs/items", "../views/browser"],
      ["./errors", "./graph", "../host", "../config"],
    ],
    [
      "src/services/pastedFiles.ts",
      ["../hooks/useLatest", "../components/ui/modal", "../appHooks/useLayout", "../Providers"],
      ["./questions", "../lib/errors", "../host/shell", "../config"],
    ],
    [
      "src/hooks/useWindowEvent.ts",
      ["../components/ui/openModals", "../dialogs/items", "../views/browser"],
      ["./useLatest", "../services/desktop", "../lib/text"],
    ],
    [
      "src/components/ui/modal.tsx",
      ["../../hooks/useLatest", "../../dialogs/items", "../../screens/LoginScreen"],
      ["./openModals", "../Logo", "../../services/settings", "../../lib/text", "../../config"],
    ],
    [
      "src/dialogs/items/MoveToDialog.tsx",
      ["../../views/browser", "../../appHooks/useLayout", "../../App"],
      ["./moveItems", "../UpdateDialog", "../../components/ui/modal", "../../hooks/useLatest"],
    ],
    [
      "src/views/browser/list/EntryList.tsx",
      ["../../../appHooks/useLayout", "../../../screens/LoginScreen", "../../../signedInViews"],
      ["../../share", "../../../dialogs/items", "../../../components/EntryMenu", "../../../config"],
    ],
    [
      "src/appHooks/pageEffects.ts",
      ["../screens/LoginScreen", "../App", "../Providers"],
      ["./siteSession", "../views/officeSave", "../dialogs/items", "../services/desktop"],
    ],
    [
      "src/screens/LoginScreen.tsx",
      ["../appHooks/useSignIn", "../App"],
      ["./SplashScreen", "../views/toasts", "../components/Logo", "../lib/text"],
    ],
    [
      "src/App.tsx",
      [],
      [
        "./Providers",
        "./signedInViews",
        "./appHooks/useLayout",
        "./screens/LoginScreen",
        "./views/toasts",
      ],
    ],
  ])("in %s, refuse %j and let %j pass", (file, refused, passed) => {
    for (const source of refused) {
      expect(violations(file, `import { x } from '${source}';`), source).toEqual([ORDER]);
    }
    for (const source of passed) {
      expect(layerMessages(file, `import { x } from '${source}';`), source).toEqual([]);
    }
  });

  it.each([
    ["export { x } from '../services/transfers';"],
    ["export * from '../services/transfers';"],
    ["import type { Y } from '../services/transfers';"],
    ["export const load = () => import('../services/transfers');"],
    ["export type Y = typeof import('../services/transfers').y;"],
  ])("count every form of import from a layer above: %s", (code) => {
    expect(violations("src/lib/moves.ts", code)).toEqual([ORDER]);
  });

  it("name the layers a file may import from in the message", () => {
    const [message] = layerMessages(
      "src/hooks/useLatest.ts",
      "import { x } from '../views/browser';",
    );
    expect(message).toBe(
      "src/hooks/ may import only from itself, src/host/, src/lib/, src/services/, config.ts" +
        " (the rows before its own in PAGE_LAYERS, lint/layering.js); '../views/browser' is in src/views/.",
    );
  });

  it("let tests and the helpers only tests use import any layer", () => {
    const code =
      "import { a } from '../services/transfers';\nimport { b } from '../views/browser';";
    expect(layerMessages("src/lib/moves.test.ts", code)).toEqual([]);
    expect(layerMessages("src/test/session.ts", code)).toEqual([]);
    const helper = "import { TestSession } from '../../test/session';";
    expect(layerMessages("src/views/browser/testProps.tsx", helper)).toEqual([]);
    expect(layerMessages("src/views/browser/testing.tsx", helper)).not.toEqual([]);
  });

  it("know every folder of src/", () => {
    const folders = readdirSync(path.join(root, "src"), { withFileTypes: true })
      .filter((item) => item.isDirectory() && item.name !== "test")
      .map((item) => item.name);
    expect(
      PAGE_LAYERS.flat()
        .filter((layer) => layer !== ".")
        .sort(),
    ).toEqual(folders.sort());
    expect(layerMessages("src/widgets/Clock.tsx", "export const x = 1;")).toEqual([
      "src/widgets/ has no place in PAGE_LAYERS (lint/layering.js): add its folder there.",
    ]);
  });

  it("let src/lib/ import its neighbours and names that only look alike", () => {
    const code =
      "import { x } from './hostname';\nimport { y } from './hostSync';\nexport const z = x + y;";
    expect(violations("src/lib/other.ts", code)).toEqual([]);
  });
});
