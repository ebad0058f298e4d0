// The page's layering, enforced by ESLint:
// - only src/host/ may touch the bridge globals (window.webkit, the host's
//   __BRIVANTA_HOST__ object, window.__brivantaDispatch, the __brivanta
//   message key of postMessage calls);
// - src/lib/ is pure logic: it imports nothing from src/host/ and uses no DOM.

const BRIDGE_NAMES = ["__BRIVANTA_HOST__", "__brivantaDispatch", "__brivanta"];
const BRIDGE_MESSAGE =
  "Only src/host/ talks to the desktop host; import from the host module instead.";
const PURE_MESSAGE = "src/lib/ is pure logic: no DOM and no host; pass what it needs as arguments.";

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
    ],
  },
};

/** @type {import("eslint").Linter.Config} */
const pureLib = {
  name: "brivanta/pure-lib",
  files: ["src/lib/**/*.{ts,tsx,js,jsx}"],
  rules: {
    "no-restricted-imports": [
      "error",
      { patterns: [{ regex: "(^|/)host(/|$)", message: PURE_MESSAGE }] },
    ],
    // Replaces the list above for these files, so it repeats the bridge names.
    "no-restricted-globals": [
      "error",
      ...bridgeGlobals,
      { name: "window", message: PURE_MESSAGE },
      { name: "document", message: PURE_MESSAGE },
    ],
  },
};

export default [outsideHost, pureLib];
