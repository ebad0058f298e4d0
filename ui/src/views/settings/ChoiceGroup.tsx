// A row of buttons of which one is the current choice.
import { useId } from "react";
import { Button } from "../../components/ui/button";

export interface Choice<T extends string> {
  value: T;
  label: string;
}

export interface ChoiceGroupProps<T extends string> {
  label: string;
  hint?: string;
  value: T;
  choices: readonly Choice<T>[];
  onChange: (value: T) => void;
}

export function ChoiceGroup<T extends string>({
  label,
  hint,
  value,
  choices,
  onChange,
}: ChoiceGroupProps<T>) {
  const labelId = useId();
  return (
    <div className="settings-choice">
      <div id={labelId} className="settings-switch-label">
        {label}
      </div>
      {hint !== undefined && <p className="settings-hint">{hint}</p>}
      <div className="settings-choice-buttons" role="group" aria-labelledby={labelId}>
        {choices.map((choice) => (
          <Button
            key={choice.value}
            size="sm"
            variant={choice.value === value ? "default" : "outline"}
            aria-pressed={choice.value === value}
            onClick={() => {
              onChange(choice.value);
            }}
          >
            {choice.label}
          </Button>
        ))}
      </div>
    </div>
  );
}
