// The user-toggled features, each with its switch.
import type { UserFeature } from "../../lib/settings";
import type { Translate } from "./feedback";
import { SwitchRow } from "./SwitchRow";

const FEATURES: readonly { name: UserFeature; label: string; description: string }[] = [
  {
    name: "AUTO_OPEN_ON_HOVER",
    label: "Abrir ao passar o mouse",
    description:
      "Abre favoritos e notificações ao deixar o mouse 1 segundo sobre o ícone, sem precisar clicar.",
  },
  {
    name: "ORDEM_FAVORITOS",
    label: "Ordenar favoritos arrastando",
    description:
      "Arraste pelo punho à esquerda para colocar pastas e arquivos favoritos na ordem que você quiser. A ordem acompanha a sua conta em qualquer máquina.",
  },
  {
    name: "SUGERIR_PASTA_ORIGEM",
    label: "Sugerir a pasta de origem ao salvar do Office",
    description:
      'Quando você usa "Salvar no Brivanta" num documento que já está no SharePoint, a tela de save já abre na mesma pasta onde o arquivo está, em vez de começar na lista de bibliotecas.',
  },
];

export interface FeaturesTabProps {
  t: Translate;
  values: Readonly<Record<UserFeature, boolean>>;
  onToggle: (name: UserFeature) => void;
}

export function FeaturesTab({ t, values, onToggle }: FeaturesTabProps) {
  return (
    <div className="settings-features">
      <p className="settings-hint">
        {t(
          "Funcionalidades novas, ainda em teste. Ligue ou desligue cada uma quando quiser.",
          "New features, still being tested. Turn each one on or off whenever you like.",
        )}
      </p>
      {FEATURES.map((feature) => (
        <SwitchRow
          key={feature.name}
          label={feature.label}
          description={feature.description}
          checked={values[feature.name]}
          onToggle={() => {
            onToggle(feature.name);
          }}
        />
      ))}
    </div>
  );
}
