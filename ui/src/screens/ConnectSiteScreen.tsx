import { Button } from "../components/ui/button";
import { SiteConnectForm } from "../components/SiteConnectForm";
import type { Language } from "../lib/settings";
import { tr } from "../lib/text";

export interface ConnectSiteScreenProps {
  language: Language;
  siteInput: string;
  onSiteInputChange: (text: string) => void;
  onConnect: (input: string) => Promise<void>;
  onOpenSettings: () => void;
}

export function ConnectSiteScreen({
  language,
  siteInput,
  onSiteInputChange,
  onConnect,
  onOpenSettings,
}: ConnectSiteScreenProps) {
  const t = (pt: string, en: string) => tr(language, pt, en);
  return (
    <div className="start-screen connect-site">
      <h1>
        {t(
          "Conecte um site do SharePoint para listar as bibliotecas.",
          "Connect a SharePoint site to list libraries.",
        )}
      </h1>
      <p>
        {t(
          "Informe abaixo a URL completa ou o ID do site que deseja navegar. Você também pode abrir o painel de configurações para acessar funcionalidades adicionais.",
          "Enter the full site URL or ID you want to browse. You can also open settings for additional options.",
        )}
      </p>
      <SiteConnectForm
        language={language}
        value={siteInput}
        onValueChange={onSiteInputChange}
        onConnect={onConnect}
      >
        <Button variant="outline" onClick={onOpenSettings}>
          {t("Abrir configurações", "Open settings")}
        </Button>
      </SiteConnectForm>
    </div>
  );
}
