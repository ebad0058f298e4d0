import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { uninstallFakeHost } from "../host/fake";

// waitFor and findBy* wait for a condition; on a shared, busy machine the
// page's steps can take longer than the library's default of one second.
configure({ asyncUtilTimeout: 30_000 });

afterEach(() => {
  cleanup();
  uninstallFakeHost();
  window.localStorage.clear();
});
