import { useState } from "react";
import { config } from "../config";
import { httpLink } from "../lib/links";

/** The maker's logo picture; its letter mark (or nothing) while the picture cannot be loaded. */
export interface LogoProps {
  className?: string;
  alt?: string;
  /** What shows while the picture cannot be loaded: the letter mark, or nothing. */
  fallback?: "mark" | "none";
}

export function Logo({ className, alt = "Brivanta Logo", fallback = "mark" }: LogoProps) {
  const [failed, setFailed] = useState(false);
  const source = httpLink(config.logoUrl);
  if (failed || source === undefined) {
    if (fallback === "none") return null;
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
      alt={alt}
      onError={() => {
        setFailed(true);
      }}
    />
  );
}
