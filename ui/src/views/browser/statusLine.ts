// The line under the library's name: the failure, the loading or searching state while nothing
// is listed yet, or how many entries (search results) are listed; then the account signed in.
import { LOADING, SEARCHING } from "./list/BrowserContent";

export interface StatusInput {
  error: string | null;
  busy: boolean;
  /** The entries listed: the folder's, or the search's results. */
  listed: number;
  /** While a Graph search is shown: the results shown, else null. */
  searchResults: number | null;
  accountName: string;
}

export function statusLine({
  error,
  busy,
  listed,
  searchResults,
  accountName,
}: StatusInput): string {
  let line;
  if (error !== null && listed === 0) line = error;
  else if (busy && listed === 0) line = searchResults === null ? LOADING : SEARCHING;
  else if (searchResults !== null) line = `${searchResults} resultado(s)`;
  else line = `${listed} itens`;
  return accountName === "" ? line : `${line} • ${accountName}`;
}
