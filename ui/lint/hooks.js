// Rules on how the page's hooks are written, enforced by ESLint:
// - a ref that keeps the value of the last drawing is made with useLatest (src/hooks/useLatest.ts),
//   never by an effect whose whole body copies values into refs: a passive effect runs after the
//   drawing, so an event heard in between reads the drawing before, and one rule for the timing
//   keeps every such ref on the same one. Effects that make something (an AbortController, a
//   timer) and keep it in a ref do more than copy, and pass.

const LATEST_MESSAGE =
  "Keep the last drawing's values with useLatest (src/hooks/useLatest.ts): it sets the ref in the commit, before any event can read it.";

const EFFECT_HOOKS = new Set(["useEffect", "useLayoutEffect"]);

function hookName(callee) {
  if (callee.type === "Identifier") return callee.name;
  if (callee.type === "MemberExpression" && callee.property.type === "Identifier") {
    return callee.property.name;
  }
  return null;
}

/** What makes something (a call, `new`) is kept, not copied: an AbortController, a timer. */
const MAKES = new Set(["CallExpression", "NewExpression", "AwaitExpression"]);

/** `x.current = value` (or `x["current"] = value`), the value not made there. */
function assignsCurrent(expression) {
  if (expression.type !== "AssignmentExpression" || expression.operator !== "=") return false;
  if (MAKES.has(expression.right.type)) return false;
  const left = expression.left;
  if (left.type !== "MemberExpression") return false;
  const property = left.property;
  return (
    (!left.computed && property.type === "Identifier" && property.name === "current") ||
    (left.computed && property.type === "Literal" && property.value === "current")
  );
}

/** The effect's whole body is assignments to refs' `current`. */
function onlyCopiesIntoRefs(effect) {
  if (effect.type !== "ArrowFunctionExpression" && effect.type !== "FunctionExpression") {
    return false;
  }
  const body = effect.body;
  if (body.type !== "BlockStatement") return assignsCurrent(body);
  return (
    body.body.length > 0 &&
    body.body.every(
      (statement) =>
        statement.type === "ExpressionStatement" && assignsCurrent(statement.expression),
    )
  );
}

const latestValueRef = {
  meta: {
    type: "problem",
    docs: { description: "A latest-values ref is made with useLatest, not by an effect." },
    schema: [],
    messages: { latest: LATEST_MESSAGE },
  },
  create(context) {
    return {
      CallExpression(node) {
        const name = hookName(node.callee);
        if (name === null || !EFFECT_HOOKS.has(name)) return;
        const effect = node.arguments[0];
        if (effect !== undefined && onlyCopiesIntoRefs(effect)) {
          context.report({ node, messageId: "latest" });
        }
      },
    };
  },
};

export const hooksPlugin = { rules: { "latest-value-ref": latestValueRef } };

/** @type {import("eslint").Linter.Config[]} */
export default [
  {
    name: "brivanta/hooks",
    files: ["src/**/*.{ts,tsx}"],
    plugins: { brivanta: hooksPlugin },
    rules: { "brivanta/latest-value-ref": "error" },
  },
];
