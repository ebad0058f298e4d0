// The page's layering, enforced by ESLint:
// - the folders of src/ sit in one ordered table of layers (PAGE_LAYERS, lowest first): a file
//   imports only its own folder, the folders of the rows before its own and the build's
//   configuration (config.ts); tests and their helpers may import anything;
// - only src/host/ may touch the bridge globals (window.webkit, the host's
//   __BRIVANTA_HOST__ object, window.__brivantaDispatch, the "brivanta:invoke"
//   and "brivanta:reply" events that carry calls and replies);
// - only src/services/ (and tests) call the host module; screens, views and
//   dialogs reach the host through a service; types may be imported anywhere;
// - src/lib/ is pure logic: it imports only types from src/host/ and uses no DOM;
// - a view is used through its folder's index (views/x), never through its parts, whether the
//   path names views/ or climbs to a neighbouring view's folder ("../share/useSharing");
// - the library browser's concern folders (views/browser/<concern>/) sit below its own files,
//   which compose them, and each imports only the concerns listed before its own (BROWSER_LAYERS).
import path from "node:path";
import tseslint from "typescript-eslint";

const BRIDGE_NAMES = ["__BRIVANTA_HOST__", "__brivantaDispatch", "__brivanta"];
const BRIDGE_EVENTS = ["brivanta:invoke", "brivanta:reply"];
const BRIDGE_MESSAGE =
  "Only src/host/ talks to the desktop host; import from the host module instead.";
const PURE_MESSAGE = "src/lib/ is pure logic: no DOM and no host; pass what it needs as arguments.";
const SERVICES_MESSAGE =
  "Only src/services/ calls the desktop host; use a service (services/desktop.ts or a neighbour).";

const VIEW_MESSAGE = "Use a view through its folder's index (views/x); its parts are its own.";
const BROWSER_TOP_MESSAGE =
  "The browser's concern folders sit below LibraryBrowser.tsx, which composes them: pass what they need in.";
const BROWSER_ORDER_MESSAGE =
  "A browser concern imports only the concerns listed before its own in lint/layering.js (BROWSER_LAYERS).";

const HOST_MODULE = "(^|/)host(/|$)";

/** Value imports of the host module are refused; `import type` is allowed. */
function hostImports(message) {
  return ["error", { patterns: [{ regex: HOST_MODULE, message, allowTypeImports: true }] }];
}

const tsPlugin = { "@typescript-eslint": tseslint.plugin };

const bridgeNamePattern = `/^(${BRIDGE_NAMES.join("|")})$/`;

const bridgeGlobals = ["webkit", ...BRIDGE_NAMES].map((name) => ({
  name,
  message: BRIDGE_MESSAGE,
}));

/** @type {import("eslint").Linter.Config} */
const outsideHost = {
  name: "brivanta/outside-host",
  files: ["src/**/*.{ts,tsx,js,jsx}"],
  ignores: ["src/host/**"],
  rules: {
    "no-restricted-globals": ["error", ...bridgeGlobals],
    "no-restricted-properties": [
      "error",
      ...["webkit", ...BRIDGE_NAMES].map((property) => ({
        object: "window",
        property,
        message: BRIDGE_MESSAGE,
      })),
    ],
    "no-restricted-syntax": [
      "error",
      { selector: "MemberExpression[property.name='webkit']", message: BRIDGE_MESSAGE },
      { selector: "MemberExpression[property.value='webkit']", message: BRIDGE_MESSAGE },
      { selector: `Identifier[name=${bridgeNamePattern}]`, message: BRIDGE_MESSAGE },
      { selector: `Literal[value=${bridgeNamePattern}]`, message: BRIDGE_MESSAGE },
      { selector: `Literal[value=/^(${BRIDGE_EVENTS.join("|")})$/]`, message: BRIDGE_MESSAGE },
    ],
  },
};

/** @type {import("eslint").Linter.Config} */
const hostThroughServices = {
  name: "brivanta/host-through-services",
  files: ["src/**/*.{ts,tsx}"],
  ignores: ["src/host/**", "src/services/**", "src/test/**", "src/**/*.test.{ts,tsx}"],
  plugins: tsPlugin,
  rules: {
    "@typescript-eslint/no-restricted-imports": hostImports(SERVICES_MESSAGE),
  },
};

/**
 * The library browser's concern folders, lowest first: a folder imports only the folders of the
 * rows before its own (none of its own row), so that the concerns never import each other in a
 * circle. A new folder under views/browser/ is added here (a test checks that every one is).
 */
export const BROWSER_LAYERS = [
  ["navigation", "folderView", "transfers", "hoverCard"],
  ["search", "clipboard", "creation"],
  ["drops", "actions"],
  ["list", "keys"],
];

const VIEW_PARTS = { regex: "(^|/)views/[^/]+/.", message: VIEW_MESSAGE };

/** The folders below src/views/ a view's files sit at: the view's own, and its subfolders. */
const VIEW_DEPTHS = [1, 2, 3];

/**
 * A file `depth` folders below src/views/ reaches a neighbouring view with `depth` steps up:
 * "../share" (its index) is that view's face, "../share/useSharing" one of its parts.
 */
function neighbourViewParts(depth) {
  return { regex: `^(\\.\\./){${depth}}[^./][^/]*/.`, message: VIEW_MESSAGE };
}

/** @type {import("eslint").Linter.Config} */
const viewsThroughIndex = {
  name: "brivanta/views-through-index",
  files: ["src/**/*.{ts,tsx}"],
  rules: {
    "no-restricted-imports": ["error", { patterns: [VIEW_PARTS] }],
  },
};

// Each block replaces the list above for its files, so it repeats the views' pattern.
/** @type {import("eslint").Linter.Config[]} */
const viewsThroughIndexNearby = VIEW_DEPTHS.map((depth) => ({
  name: `brivanta/views-through-index-${depth}`,
  files: [`src/views/${"*/".repeat(depth)}*.{ts,tsx}`],
  rules: {
    "no-restricted-imports": ["error", { patterns: [VIEW_PARTS, neighbourViewParts(depth)] }],
  },
}));

/** @type {import("eslint").Linter.Config[]} */
const browserConcerns = BROWSER_LAYERS.flatMap((row, layer) => {
  const above = BROWSER_LAYERS.slice(layer).flat();
  return row.map((folder) => ({
    name: `brivanta/browser-${folder}`,
    files: [`src/views/browser/${folder}/*.{ts,tsx}`],
    // Tests reach the browser's test props and whatever they drive.
    ignores: ["src/**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            VIEW_PARTS,
            neighbourViewParts(2),
            { regex: "^\\.\\.(/[^/]*)?$", message: BROWSER_TOP_MESSAGE },
            { regex: `^\\.\\./(${above.join("|")})(/|$)`, message: BROWSER_ORDER_MESSAGE },
          ],
        },
      ],
    },
  }));
});

/**
 * The folders of src/, lowest first; "." is the files at src/'s top (main.tsx, the providers,
 * App.tsx, the signed-in views' chunk). A file imports only its own folder and the folders of the
 * rows before its own (none of its own row), so that no two layers import each other in a circle.
 * config.ts, the build's configuration, is open to all. A new folder of src/ is added here (a test
 * checks that every one is).
 */
export const PAGE_LAYERS = [
  ["host"],
  ["lib"],
  ["services"],
  ["hooks", "components"],
  ["dialogs"],
  ["views"],
  ["appHooks", "screens"],
  ["."],
];

/** Files every layer may import, by their path below src/ without the extension. */
const OPEN_TO_ALL = new Set(["config"]);

/** Tests and the helpers only tests use draw on any layer. */
const TEST_FILES = ["src/test/**", "src/**/*.test.{ts,tsx}", "src/**/test[A-Z]*.{ts,tsx}"];

/** Each layer, with the layers below it. */
const BELOW = new Map(
  PAGE_LAYERS.flatMap((row, index) =>
    row.map((layer) => [layer, PAGE_LAYERS.slice(0, index).flat()]),
  ),
);

/** The layer a path below src/ (posix, no leading "./") sits in: a folder's own name is its index. */
function layerOf(below) {
  const slash = below.indexOf("/");
  if (slash >= 0) return below.slice(0, slash);
  return BELOW.has(below) ? below : ".";
}

function layerName(layer) {
  return layer === "." ? "src/'s top files" : `src/${layer}/`;
}

const pageLayersRule = {
  meta: {
    type: "problem",
    docs: { description: "A file imports only its own layer and the layers below it." },
    schema: [],
    messages: {
      order:
        "{{from}} may import only from itself, {{allowed}}config.ts (the rows before its own in PAGE_LAYERS, lint/layering.js); '{{source}}' is in {{to}}.",
      unknown: "{{from}} has no place in PAGE_LAYERS (lint/layering.js): add its folder there.",
    },
  },
  create(context) {
    const src = path.join(context.cwd, "src");
    const file = path.relative(src, context.filename).split(path.sep).join("/");
    if (file.startsWith("..")) return {};
    const from = layerOf(file);
    const below = BELOW.get(from);
    if (below === undefined) {
      return {
        Program(node) {
          context.report({ node, messageId: "unknown", data: { from: layerName(from) } });
        },
      };
    }
    const allowed = new Set([from, ...below]);
    const names = below.map((layer) => `${layerName(layer)}, `).join("");
    function check(source) {
      if (source?.type !== "Literal" || typeof source.value !== "string") return;
      if (!source.value.startsWith(".")) return;
      const target = path.posix.normalize(path.posix.join(path.posix.dirname(file), source.value));
      if (target.startsWith("..")) return;
      const targetLayer = layerOf(target);
      if (allowed.has(targetLayer) || OPEN_TO_ALL.has(target.replace(/\.[^./]*$/, ""))) return;
      context.report({
        node: source,
        messageId: "order",
        data: {
          from: layerName(from),
          allowed: names,
          source: source.value,
          to: layerName(targetLayer),
        },
      });
    }
    return {
      ImportDeclaration: (node) => check(node.source),
      ExportNamedDeclaration: (node) => check(node.source),
      ExportAllDeclaration: (node) => check(node.source),
      ImportExpression: (node) => check(node.source),
      TSImportType: (node) => check(node.argument.literal ?? node.argument),
    };
  },
};

/** @type {import("eslint").Linter.Config} */
const pageLayers = {
  name: "brivanta/page-layers",
  files: ["src/**/*.{ts,tsx}"],
  ignores: TEST_FILES,
  plugins: { layering: { rules: { order: pageLayersRule } } },
  rules: { "layering/order": "error" },
};

/** @type {import("eslint").Linter.Config} */
const pureLib = {
  name: "brivanta/pure-lib",
  files: ["src/lib/**/*.{ts,tsx,js,jsx}"],
  plugins: tsPlugin,
  rules: {
    "@typescript-eslint/no-restricted-imports": hostImports(PURE_MESSAGE),
    // Replaces the list above for these files, so it repeats the bridge names.
    "no-restricted-globals": [
      "error",
      ...bridgeGlobals,
      { name: "window", message: PURE_MESSAGE },
      { name: "document", message: PURE_MESSAGE },
    ],
  },
};

export default [
  pageLayers,
  outsideHost,
  hostThroughServices,
  viewsThroughIndex,
  ...viewsThroughIndexNearby,
  ...browserConcerns,
  pureLib,
];
