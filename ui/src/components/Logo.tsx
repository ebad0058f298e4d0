import { useState } from "react";
import { config } from "../config";
import { httpLink } from "../lib/links";

/** The maker's logo picture; its letter mark while the picture cannot be loaded. */
export function Logo({ className }: { className?: string }) {
  const [failed, setFailed] = useState(false);
  const source = httpLink(config.logoUrl);
  if (failed || source === undefined) {
    return (
      <span className={["logo-mark", className].filter(Boolean).join(" ")} aria-hidden="true">
        B
      </span>
    );
  }
  return (
    <img
      className={className}
      src={source}
      alt="Brivanta Logo"
      onError={() => {
        setFailed(true);
      }}
    />
  );
}
