// The icon before an entry's name: a folder, one of the shipped pictures for
// Office, PDF and archive files, a coloured symbol for a few other known
// extensions, or a symbol by the entry's kind.
import {
  AppWindow,
  Database,
  File,
  FileCode,
  FileJson,
  FileText,
  Folder,
  Image,
  Package,
  Video,
  type LucideIcon,
} from "lucide-react";
import type { ReactElement } from "react";

export const DEFAULT_ICON_SIZE = 20;

// Maps, not plain objects: a name is its own extension when it has no dot, so a file named
// "constructor" or "x.__proto__" must not find what every object inherits.
const PICTURES: ReadonlyMap<string, string> = (() => {
  const table = new Map<string, string>();
  const add = (file: string, extensions: string) => {
    for (const ext of extensions.split(" ")) table.set(ext, `/assets/${file}`);
  };
  add("icone_word.png", "docx doc dotx docm dotm dot rtf");
  add("icone_excel.png", "xlsx xls xlsm xlsb xlt xltx xltm xlam csv");
  add("icone_powerpoint.png", "pptx ppt ppsx pptm pot potx potm pps ppsm");
  add("icone_pdf.png", "pdf");
  add("icone_zip.png", "zip rar 7z");
  return table;
})();

type Colour = "grey" | "blue" | "yellow" | "emerald" | "amber" | "purple";

const COLOURS: Readonly<Record<Colour, string>> = {
  grey: "#9ca3af",
  blue: "#60a5fa",
  yellow: "#facc15",
  emerald: "#34d399",
  amber: "#fbbf24",
  purple: "#c084fc",
};

interface IconSymbol {
  /** A stable name for the drawing, carried on the element. */
  name: string;
  icon: LucideIcon;
  colour?: Colour;
}

const TEXT_DOCUMENT = { name: "text-document", icon: FileText } as const;
const PICTURE = { name: "picture", icon: Image } as const;

const SYMBOLS: ReadonlyMap<string, IconSymbol> = new Map(
  Object.entries({
    txt: { ...TEXT_DOCUMENT, colour: "grey" },
    md: { ...TEXT_DOCUMENT, colour: "blue" },
    json: { name: "json", icon: FileJson, colour: "yellow" },
    js: { name: "code", icon: FileCode, colour: "yellow" },
    ts: { name: "code", icon: FileCode, colour: "blue" },
    exe: { name: "application", icon: AppWindow, colour: "emerald" },
    msi: { name: "package", icon: Package, colour: "amber" },
    png: { ...PICTURE, colour: "purple" },
    jpg: { ...PICTURE, colour: "purple" },
    jpeg: { ...PICTURE, colour: "purple" },
    sql: { name: "database", icon: Database, colour: "blue" },
  }),
);

function byKind(kind: string): IconSymbol {
  switch (kind) {
    case "image":
      return { ...PICTURE, colour: "purple" };
    case "video":
      return { name: "video", icon: Video };
    case "document":
      return TEXT_DOCUMENT;
    default:
      return { name: "file", icon: File };
  }
}

/** The text after the last dot, lower-cased; the whole name when there is no dot. */
export function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf(".") + 1).toLowerCase();
}

function symbolElement(symbol: IconSymbol, size: number): ReactElement {
  const Icon = symbol.icon;
  return (
    <Icon
      className="file-icon"
      data-icon={symbol.name}
      data-colour={symbol.colour}
      size={size}
      aria-hidden="true"
      {...(symbol.colour === undefined ? {} : { color: COLOURS[symbol.colour] })}
    />
  );
}

/** The icon element for one entry; `kind` is "folder", "image", "video", "document" or any other text. */
export function fileIcon(
  name: string | undefined,
  kind = "document",
  size = DEFAULT_ICON_SIZE,
): ReactElement {
  if (kind === "folder") {
    return symbolElement({ name: "folder", icon: Folder, colour: "yellow" }, size);
  }
  if (name === undefined || name === "") {
    return symbolElement({ name: "file", icon: File, colour: "grey" }, size);
  }
  const extension = extensionOf(name);
  const picture = PICTURES.get(extension);
  if (picture !== undefined) {
    return (
      <img
        className="file-icon"
        src={picture}
        alt={extension}
        width={size}
        height={size}
        draggable={false}
      />
    );
  }
  return symbolElement(SYMBOLS.get(extension) ?? byKind(kind), size);
}
