// Test page for the browser suite: the whole interface, as the program shows
// it, over the typed fake of the desktop host. The fake keeps its files and
// its saved session in session storage, so a reload finds them again as a
// restart of the program would; tokens come from the fake identity platform
// through a function the test exposes.
import { fromUint8Array, toUint8Array } from "js-base64";
import { config } from "../../src/config";
import { installFakeHost, type JsonArgs } from "../../src/host/fake";
import { setHostChannel } from "../../src/host/transport";

declare global {
  interface Window {
    /** Exposed by the test: a fresh access token issued by the fake services. */
    e2eMintToken(): Promise<string>;
    /** What the page asked of the host, for the test to read. */
    e2eHostCalls: { name: string; args: JsonArgs }[];
    /** The desktop shell's clipboard text. */
    e2eClipboard(): string;
    /** Sends a host event to the page, as the desktop host would. */
    e2eHostEmit(event: string, payload: unknown): void;
    /** Puts a local file in place, as if it were on the desktop's disk. */
    e2eSeedFile(path: string, contents: string): void;
  }
}

const STATE_KEY = "e2e.desktopHost";

interface SavedHost {
  files: Record<string, string>;
  dirs: string[];
  savedUser: string | null;
}

function readSaved(): SavedHost {
  const raw = window.sessionStorage.getItem(STATE_KEY);
  if (raw === null) return { files: {}, dirs: [], savedUser: null };
  return JSON.parse(raw) as SavedHost;
}

const saved = readSaved();
// "?window=office-save" runs the page as the hidden save window does, with one save request waiting.
const label = new URLSearchParams(window.location.search).get("window") ?? "main";
const fake = installFakeHost({ label });
for (const dir of saved.dirs) fake.seedDir(dir);
for (const [path, base64] of Object.entries(saved.files)) fake.seedFile(path, toUint8Array(base64));
let savedUser = saved.savedUser;

function persist(): void {
  const files = Object.fromEntries(
    [...fake.files].map(([path, bytes]) => [path, fromUint8Array(bytes)]),
  );
  const state: SavedHost = { files, dirs: [...fake.dirs], savedUser };
  window.sessionStorage.setItem(STATE_KEY, JSON.stringify(state));
}

async function authResult(username: string) {
  return { access_token: await window.e2eMintToken(), expires_in: 3599, username };
}

function expectSettings(args: JsonArgs): void {
  if (args.clientId !== config.desktopClientId || args.authority !== config.authority) {
    throw new Error(`unexpected sign-in settings ${JSON.stringify(args)}`);
  }
}

window.e2eHostCalls = [];
window.e2eClipboard = () => fake.clipboardText;
window.e2eHostEmit = (event, payload) => {
  fake.emit(event, payload);
};
window.e2eSeedFile = (path, contents) => {
  fake.seedFile(path, contents);
  persist();
};
const record = (name: string) => (args: JsonArgs) => {
  window.e2eHostCalls.push({ name, args });
  return null;
};

fake
  .handle("health_check", () => "ok")
  .handle("debug_log", record("debug_log"))
  .handle("login_sso_disponivel", () => false)
  .handle("auth_get_saved_username", () => savedUser)
  .handle("perform_login", (args) => {
    expectSettings(args);
    savedUser =
      typeof args.loginHint === "string" && args.loginHint !== "" ? args.loginHint : "ana";
    return authResult(savedUser);
  })
  .handle("auth_try_refresh", (args) => {
    expectSettings(args);
    if (savedUser === null) throw new Error("invalid_grant: no saved session");
    return authResult(savedUser);
  })
  .handle("auth_clear_saved_session", () => {
    savedUser = null;
    return null;
  })
  .handle("auth_cancel_login", () => null);
fake
  .handle("office_save_pending", () =>
    label === "office-save"
      ? { id: 1, app: "word", fileName: "Proposta.docx", fullName: "/home/ana/Proposta.docx" }
      : null,
  )
  .handle("office_save_result", record("office_save_result"));
for (const name of [
  "webdav_set_enabled",
  "webdav_set_token",
  "webdav_set_drives",
  "set_close_to_tray",
  "set_office_config",
  "office_set_registration",
  // The desktop opens it in its application; here the test reads what was asked.
  "open_path_in_default_app",
] as const) {
  fake.handle(name, record(name));
}

// Dropped local files: a folder's tree is not listed (every dropped path is a file), and a file
// goes to Graph in one PUT of its content, refused on a name in use unless told otherwise.
fake
  .handle("list_local_folder_tree", ({ folderPath }) => {
    throw new Error(`not a folder: ${folderPath}`);
  })
  .handle("upload_file_to_sharepoint", async (args) => {
    window.e2eHostCalls.push({ name: "upload_file_to_sharepoint", args });
    const contents = fake.files.get(args.filePath);
    if (contents === undefined) throw new Error(`no such file: ${args.filePath}`);
    const name = encodeURIComponent(args.targetName ?? args.filePath.split("/").pop() ?? "");
    const parent = args.parentId === "root" ? "root" : `items/${encodeURIComponent(args.parentId)}`;
    const behaviour = encodeURIComponent(args.conflictBehavior ?? "fail");
    const response = await window.fetch(
      `${config.graphV1Root}/drives/${encodeURIComponent(args.driveId)}/${parent}:/${name}:/content?@microsoft.graph.conflictBehavior=${behaviour}`,
      {
        method: "PUT",
        headers: {
          Authorization: `Bearer ${args.token}`,
          "Content-Type": "application/octet-stream",
        },
        body: new Uint8Array(contents),
      },
    );
    if (!response.ok) throw new Error(`[${response.status}] ${await response.text()}`);
    return { success: true, message: "File uploaded successfully" };
  });

// The host's HTTP facility reaches the maker's service and nothing else.
const service = new URL(config.makerServiceRoot).origin;
fake.httpHandler = async (request) => {
  if (new URL(request.url).origin !== service) {
    throw new Error(`url not allowed by the HTTP scope: ${request.url}`);
  }
  const init: RequestInit = { method: request.method, headers: request.headers };
  if (request.body.length > 0) init.body = new TextDecoder().decode(request.body);
  const response = await window.fetch(request.url, init);
  return {
    status: response.status,
    headers: Object.fromEntries(response.headers.entries()),
    body: new Uint8Array(await response.arrayBuffer()),
  };
};

// Every call may have written a file or changed the session: keep them for the next load.
setHostChannel({
  info: () => fake.channel.info(),
  call: async (kind, name, args) => {
    try {
      return await fake.channel.call(kind, name, args);
    } finally {
      persist();
    }
  },
});

await import("../../src/main");
