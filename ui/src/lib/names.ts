// How the interface orders names: as Brazilian Portuguese does, case and accents ignored, digit
// runs compared by value. The locale is fixed rather than the web view's default, which follows
// the process's LANG: under C or POSIX (C.UTF-8 on a bare Debian) WebKit's default collation is
// the POSIX one, which puts every capital letter before every small one.
export const NAME_LOCALE = "pt-BR";

const collator = new Intl.Collator(NAME_LOCALE, { sensitivity: "base", numeric: true });

export function compareNames(a: string, b: string): number {
  return collator.compare(a, b);
}
