// What the library browser needs for sharing: the share dialog for one entry
// (its target, the share step behind it) and copying links.
import { useState, type ReactNode } from "react";
import type { DriveSummary, LibraryEntry } from "../../lib/graph";
import { readRecentEmails, RECENT_EMAILS_KEY } from "../../lib/sharing";
import { readKey } from "../../lib/storage";
import { copyText, writeLogLine } from "../../services/clipboard";
import { useGraphClient } from "../../services/graph";
import { useNotifications } from "../../services/notifications";
import { copyEntryLink, copySelectionLinks } from "./copyLinks";
import { ShareDialog } from "./ShareDialog";
import { shareItem } from "./shareStep";

export interface Sharing {
  share: (entry: LibraryEntry) => void;
  copyLink: (entry: LibraryEntry) => void;
  copyLinks: (entries: readonly LibraryEntry[]) => void;
  /** Whether the share dialog is open. */
  open: boolean;
  dialog: ReactNode;
}

interface ShareTarget {
  entry: LibraryEntry;
  recent: string[];
}

export function useSharing(library: DriveSummary): Sharing {
  const graph = useGraphClient();
  const { addNotification } = useNotifications();
  // Each opening is its own target: a share that ends after its dialog was closed, and another
  // opened, closes only its own.
  const [target, setTarget] = useState<ShareTarget | null>(null);
  const copyDeps = { copy: copyText, notify: addNotification };
  const close = () => {
    setTarget(null);
  };
  const closeOwn = (own: ShareTarget) => {
    setTarget((shown) => (shown === own ? null : shown));
  };
  const dialog = (
    <ShareDialog
      isOpen={target !== null}
      onClose={close}
      document={target?.entry ?? null}
      recentEmails={target?.recent ?? []}
      externalSharingEnabled
      onSearchEmails={(query) => graph.searchPeopleEmails(query)}
      onSubmit={async (request) => {
        if (target === null) return;
        const own = target;
        const done = await shareItem(
          {
            graph,
            notify: addNotification,
            copy: copyText,
            storage: window.localStorage,
            writeLog: writeLogLine,
          },
          own.entry,
          library,
          request,
        );
        if (done) closeOwn(own);
      }}
    />
  );
  return {
    share: (entry) => {
      setTarget({
        entry,
        recent: readRecentEmails(readKey(window.localStorage, RECENT_EMAILS_KEY)),
      });
    },
    copyLink: (entry) => {
      void copyEntryLink(copyDeps, entry);
    },
    copyLinks: (entries) => {
      void copySelectionLinks(copyDeps, entries);
    },
    open: target !== null,
    dialog,
  };
}
