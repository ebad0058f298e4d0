import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { isInsideHost } from "./services/desktop";
import { carriesAuthResponse } from "./lib/session";
import { Root } from "./Root";
import "./index.css";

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
  createRoot(root).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}
