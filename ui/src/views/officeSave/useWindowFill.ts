// The save window filling its monitor and back: where it stood and how large it was are kept
// when it fills, and given back when it returns.
import { useRef, useState } from "react";
import { logFailure } from "../../services/log";
import { officeSaveWindow, type Position, type Size } from "../../services/officeSave";
import { filledSize } from "./rules";

export interface WindowFill {
  filled: boolean;
  toggleFill: () => Promise<void>;
}

export function useWindowFill(): WindowFill {
  const [filled, setFilled] = useState(false);
  const savedRect = useRef<{ position: Position; size: Size } | null>(null);

  const toggleFill = async () => {
    try {
      if (!filled) {
        const [position, size] = await Promise.all([
          officeSaveWindow.outerPosition(),
          officeSaveWindow.outerSize(),
        ]);
        savedRect.current = position !== null && size !== null ? { position, size } : null;
        const monitor = await officeSaveWindow.currentMonitor();
        if (monitor !== null) {
          await officeSaveWindow.setPosition({ x: monitor.x, y: monitor.y });
          await officeSaveWindow.setSize(filledSize(monitor));
        }
        setFilled(true);
      } else {
        const saved = savedRect.current;
        if (saved !== null) {
          await officeSaveWindow.setPosition(saved.position);
          await officeSaveWindow.setSize(saved.size);
        }
        setFilled(false);
      }
    } catch (error) {
      logFailure("toggleFill", error);
    }
  };

  return { filled, toggleFill };
}
