// One labelled on/off switch with its explaining line.
import { useId } from "react";

export interface SwitchRowProps {
  label: string;
  description: string;
  checked: boolean;
  disabled?: boolean;
  onToggle: () => void;
}

export function SwitchRow({
  label,
  description,
  checked,
  disabled = false,
  onToggle,
}: SwitchRowProps) {
  const labelId = useId();
  const descriptionId = useId();
  return (
    <div className="settings-switch-row" data-disabled={disabled}>
      <div>
        <div id={labelId} className="settings-switch-label">
          {label}
        </div>
        <p id={descriptionId} className="settings-hint">
          {description}
        </p>
      </div>
      <button
        type="button"
        role="switch"
        className="settings-switch"
        aria-checked={checked}
        aria-labelledby={labelId}
        aria-describedby={descriptionId}
        disabled={disabled}
        onClick={onToggle}
      >
        <span className="settings-switch-knob" aria-hidden="true" />
      </button>
    </div>
  );
}
