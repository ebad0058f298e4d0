import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { uninstallFakeHost } from "../host/fake";

afterEach(() => {
  cleanup();
  uninstallFakeHost();
  window.localStorage.clear();
});
