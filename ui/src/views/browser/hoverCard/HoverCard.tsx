// The quick preview card shown after the pointer rests on a file.
import { fileIcon } from "../../../components/fileIcon";
import type { LibraryEntry } from "../../../lib/graph";
import { cardPosition, thumbnailOf } from "./hoverCard";

export function HoverCard({ entry, x, y }: { entry: LibraryEntry; x: number; y: number }) {
  const { left, top } = cardPosition(
    { x, y },
    { width: window.innerWidth, height: window.innerHeight },
  );
  const thumbnail = thumbnailOf(entry.thumbnails);
  return (
    <div className="hover-card" role="tooltip" aria-label="Prévia rápida" style={{ left, top }}>
      <p className="hover-card-title">Prévia rápida</p>
      <p className="hover-card-name" title={entry.name}>
        {entry.name}
      </p>
      <div className="hover-card-frame">
        {thumbnail === undefined ? (
          <>
            {fileIcon(entry.name, entry.kind, 48)}
            <span>Sem miniatura</span>
          </>
        ) : (
          <img src={thumbnail} alt="" />
        )}
      </div>
    </div>
  );
}
