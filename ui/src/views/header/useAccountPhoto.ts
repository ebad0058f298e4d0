import { useEffect, useState } from "react";
import { useGraphClient } from "../../services/graph";

/**
 * The signed-in user's photo as an object address, fetched again whenever
 * the account changes; the address is released when it is no longer shown.
 */
export function useAccountPhoto(accountKey: string | null): string | null {
  const graph = useGraphClient();
  const [photo, setPhoto] = useState<{ key: string; url: string } | null>(null);

  useEffect(() => {
    if (accountKey === null) return;
    let live = true;
    let shown: string | null = null;
    graph.getUserPhoto().then(
      (url) => {
        if (url === null) return;
        if (!live) {
          URL.revokeObjectURL(url);
          return;
        }
        shown = url;
        setPhoto({ key: accountKey, url });
      },
      () => undefined,
    );
    return () => {
      live = false;
      if (shown !== null) URL.revokeObjectURL(shown);
      setPhoto(null);
    };
  }, [accountKey, graph]);

  return photo?.key === accountKey ? photo.url : null;
}
