// The desktop host's switches: the WebDAV drive, close to tray and, where the
// Office add-in can exist, the Office button.
import { officeAddinAvailable } from "../../services/desktop";
import { useSettings } from "../../services/settings";
import type { Translate } from "./feedback";
import { Section } from "./Section";
import { SwitchRow } from "./SwitchRow";

export function WindowsOfficeSection({ t }: { t: Translate }) {
  const settings = useSettings();
  const { closeToTray } = settings;
  return (
    <Section title={t("Windows e Office", "Windows and Office")}>
      <SwitchRow
        label={t("Importar para Sites", "Upload to Websites")}
        description={t(
          'Ao clicar em "Escolher arquivo" em qualquer site, o Brivanta aparece como uma unidade e você pega o arquivo direto do SharePoint. A unidade é somente leitura e só aparece enquanto a janela de escolher arquivo está aberta.',
          'When you click "Choose file" on any website, Brivanta shows up as a drive and you pick the file straight from SharePoint. The drive is read-only and only appears while the file dialog is open.',
        )}
        checked={settings.webdavEnabled}
        onToggle={() => {
          settings.setWebdavEnabled(!settings.webdavEnabled);
        }}
      />
      <SwitchRow
        label={t("Manter em segundo plano ao fechar", "Keep running in background on close")}
        description={t(
          "Ao fechar a janela, o Brivanta continua na bandeja do Windows. Desligue para que o Fechar encerre o app de vez.",
          "When closing the window, Brivanta stays in the Windows tray. Turn off to make Close quit the app.",
        )}
        checked={closeToTray}
        onToggle={() => {
          settings.setCloseToTray(!closeToTray);
        }}
      />
      {officeAddinAvailable() && (
        <SwitchRow
          label={t('Adicionar "Salvar no Brivanta" no Office', 'Add "Save to Brivanta" in Office')}
          description={
            closeToTray
              ? t(
                  'Acrescenta um botão "Salvar no Brivanta" no menu Arquivo do Word, Excel e PowerPoint, abaixo do "Salvar Como". Não muda atalhos nem esconde nada.',
                  'Adds a "Save to Brivanta" button to the File menu in Word, Excel and PowerPoint, below "Save As". Does not change shortcuts or hide anything.',
                )
              : t(
                  'Ative "Manter em segundo plano ao fechar" para usar esta opção.',
                  'Turn on "Keep running in background on close" to use this option.',
                )
          }
          checked={closeToTray && settings.officeButton}
          disabled={!closeToTray}
          onToggle={() => {
            settings.setOfficeButton(!settings.officeButton);
          }}
        />
      )}
    </Section>
  );
}
