// The thumbnail with zoom (buttons and wheel, 1 … 6) and pan while zoomed in.
import { useEffect, useEffectEvent, useRef, useState, type PointerEvent } from "react";
import { Button } from "../../components/ui/button";
import { clampZoom } from "../../lib/preview";

interface Offset {
  x: number;
  y: number;
}

const CENTRE: Offset = { x: 0, y: 0 };

export function ThumbnailViewer({ address, name }: { address: string; name: string }) {
  const [zoom, setZoomValue] = useState(1);
  const [offset, setOffset] = useState<Offset>(CENTRE);
  const pan = useRef<{ pointer: number; start: Offset; from: Offset } | null>(null);

  const setZoom = (next: number) => {
    const clamped = clampZoom(next);
    setZoomValue(clamped);
    if (clamped === 1) setOffset(CENTRE);
  };

  // The wheel zooms instead of scrolling the page, so its listener must not be passive.
  const stage = useRef<HTMLDivElement>(null);
  const onWheel = useEffectEvent((event: WheelEvent) => {
    event.preventDefault();
    setZoom(zoom + (event.deltaY < 0 ? 0.2 : -0.2));
  });
  useEffect(() => {
    const element = stage.current;
    if (element === null) return;
    const listener = (event: WheelEvent) => {
      onWheel(event);
    };
    element.addEventListener("wheel", listener, { passive: false });
    return () => {
      element.removeEventListener("wheel", listener);
    };
  }, []);
  const onPointerDown = (event: PointerEvent<HTMLImageElement>) => {
    if (zoom <= 1) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    pan.current = {
      pointer: event.pointerId,
      start: { x: event.clientX, y: event.clientY },
      from: offset,
    };
  };
  const onPointerMove = (event: PointerEvent) => {
    const current = pan.current;
    if (current?.pointer !== event.pointerId) return;
    setOffset({
      x: current.from.x + event.clientX - current.start.x,
      y: current.from.y + event.clientY - current.start.y,
    });
  };
  const endPan = () => {
    pan.current = null;
  };

  return (
    <div className="thumbnail-viewer">
      <div className="thumbnail-tools" role="group" aria-label="Zoom">
        <Button
          size="sm"
          variant="outline"
          onClick={() => {
            setZoom(zoom - 0.25);
          }}
        >
          Zoom -
        </Button>
        <span
          className="thumbnail-zoom"
          aria-live="polite"
        >{`${String(Math.round(zoom * 100))}%`}</span>
        <Button
          size="sm"
          variant="outline"
          onClick={() => {
            setZoom(zoom + 0.25);
          }}
        >
          Zoom +
        </Button>
        <Button
          size="sm"
          variant="ghost"
          onClick={() => {
            setZoomValue(1);
            setOffset(CENTRE);
          }}
        >
          Reset
        </Button>
      </div>
      <div className="thumbnail-stage" ref={stage} data-testid="thumbnail-stage">
        <img
          src={address}
          alt={name}
          draggable={false}
          style={{
            transform: `translate(${String(offset.x)}px, ${String(offset.y)}px) scale(${String(zoom)})`,
            touchAction: zoom > 1 ? "none" : "auto",
            cursor: zoom > 1 ? "grab" : "default",
          }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={endPan}
          onPointerCancel={endPan}
          onLostPointerCapture={endPan}
        />
      </div>
    </div>
  );
}
