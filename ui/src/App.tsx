import { useEffect, useState } from "react";
import { app, invoke, isInsideHost } from "./host";
import { errorText, healthText, type HealthState } from "./lib/health";

export function App() {
  const [health, setHealth] = useState<HealthState>(() =>
    isInsideHost() ? { kind: "checking" } : { kind: "outside" },
  );
  const [version, setVersion] = useState<string | null>(null);

  useEffect(() => {
    if (!isInsideHost()) return;
    let live = true;
    invoke<string>("health_check").then(
      (reply) => {
        if (live) setHealth({ kind: "ok", reply });
      },
      (error: unknown) => {
        if (live) setHealth({ kind: "failed", error: errorText(error) });
      },
    );
    // The version line is a nicety; without it the screen still says all it must.
    app.info().then(
      (info) => {
        if (live) setVersion(info.version);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="alive">
      <h1>Brivanta</h1>
      <p role="status" data-state={health.kind}>
        {healthText(health)}
      </p>
      {version !== null && <p className="version">Versão {version}</p>}
    </main>
  );
}
