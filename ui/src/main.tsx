import { StrictMode } from "react";
import { isInsideHost } from "./services/desktop";
import { createSessionEngine } from "./services/auth";
import { carriesAuthResponse } from "./lib/session";

const root = document.getElementById("root");
if (root === null) throw new Error("the page has no #root element");

if (!isInsideHost() && carriesAuthResponse(window.location.hash, window.location.search)) {
  // This is the sign-in pop-up coming back: pass the reply to the window that opened it.
  import("@azure/msal-browser/redirect-bridge")
    .then(({ broadcastResponseToMainFrame }) => broadcastResponseToMainFrame())
    .catch((error: unknown) => {
      console.error("Falha ao processar redirecionamento de login MSAL", error);
    });
} else {
  // The session's start-up step (the saved account) goes to the host at once, while the rest of
  // the page, most of its code, loads; the first render finds its answer sooner.
  const engine = createSessionEngine();
  engine.prepare();
  Promise.all([import("react-dom/client"), import("./Providers")])
    .then(([{ createRoot }, { Providers }]) => {
      createRoot(root).render(
        <StrictMode>
          <Providers engine={engine} />
        </StrictMode>,
      );
    })
    .catch((error: unknown) => {
      console.error("Falha ao carregar a interface", error);
    });
}
