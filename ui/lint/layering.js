// The page's layering, enforced by ESLint:
// - only src/host/ may touch the bridge globals (window.webkit, the host's
//   __BRIVANTA_HOST__ object, window.__brivantaDispatch, the "brivanta:invoke"
//   and "brivanta:reply" events that carry calls and replies);
// - only src/services/ (and tests) call the host module; screens, views and
//   dialogs reach the host through a service; types may be imported anywhere;
// - src/lib/ is pure logic: it imports only types from src/host/ and uses no DOM;
// - a view is used through its folder's index (views/x), never through its parts, whether the
//   path names views/ or climbs to a neighbouring view's folder ("../share/useSharing");
// - the library browser's concern folders (views/browser/<concern>/) sit below its own files,
//   which compose them, and each imports only the concerns listed before its own (BROWSER_LAYERS);
// - src/services/ sits below the views and dialogs that use it: it imports neither.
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
const BELOW_MESSAGE =
  "src/services/ sits below the views and dialogs: expose the state they draw from instead.";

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

/** @type {import("eslint").Linter.Config} */
const servicesBelowViews = {
  name: "brivanta/services-below-views",
  files: ["src/services/**/*.{ts,tsx}"],
  ignores: ["src/**/*.test.{ts,tsx}"],
  plugins: tsPlugin,
  rules: {
    "@typescript-eslint/no-restricted-imports": [
      "error",
      { patterns: [{ regex: "(^|/)(dialogs|views)(/|$)", message: BELOW_MESSAGE }] },
    ],
  },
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
  outsideHost,
  hostThroughServices,
  viewsThroughIndex,
  ...viewsThroughIndexNearby,
  ...browserConcerns,
  servicesBelowViews,
  pureLib,
];
