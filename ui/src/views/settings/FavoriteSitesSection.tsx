// The favourite sites: connect or remove each, and the form that adds one.
import { useId, useState, type Dispatch, type SetStateAction } from "react";
import { Button } from "../../components/ui/button";
import type { FavoriteSite } from "../../lib/favorites";
import { failureText, FeedbackLine, type Feedback, type Translate } from "./feedback";
import { Section } from "./Section";
import { EXAMPLE_SITE_ADDRESS } from "./buildValues";

export interface FavoriteSiteForm {
  address: string;
  name: string;
}

export interface FavoriteSitesSectionProps {
  t: Translate;
  sites: readonly FavoriteSite[];
  activeSiteId: string | null;
  /** The favourite being connected, if any. */
  connectingId: string | null;
  onConnect: (id: string) => void;
  onRemove: (id: string) => void;
  /** True when a favourite with that site id existed already. */
  onAdd: (input: string, name?: string) => Promise<boolean>;
  form: FavoriteSiteForm;
  onFormChange: Dispatch<SetStateAction<FavoriteSiteForm>>;
}

export function FavoriteSitesSection({
  t,
  sites,
  activeSiteId,
  connectingId,
  onConnect,
  onRemove,
  onAdd,
  form,
  onFormChange,
}: FavoriteSitesSectionProps) {
  const [saving, setSaving] = useState(false);
  const [feedback, setFeedback] = useState<Feedback | null>(null);
  const addressId = useId();
  const nameId = useId();

  const save = async () => {
    if (saving) return;
    const address = form.address.trim();
    if (address === "") {
      setFeedback({
        type: "error",
        text: t(
          "Informe a URL ou o ID do site SharePoint.",
          "Enter the SharePoint site URL or ID.",
        ),
      });
      return;
    }
    const name = form.name.trim();
    setSaving(true);
    setFeedback(null);
    try {
      const updated = await onAdd(address, name === "" ? undefined : name);
      setFeedback({
        type: "success",
        text: updated
          ? t("Site favorito atualizado.", "Favorite site updated.")
          : t("Site favorito salvo.", "Favorite site saved."),
      });
      // The form survives the drawer: what was typed since (the drawer closed and opened again)
      // is not what was saved, and stays.
      onFormChange((now) =>
        now.address.trim() === address && now.name.trim() === name
          ? { address: "", name: "" }
          : now,
      );
    } catch (error) {
      setFeedback({
        type: "error",
        text: failureText(
          error,
          t("Não foi possível salvar o site favorito.", "Could not save the favorite site."),
        ),
      });
    } finally {
      setSaving(false);
    }
  };

  const edit = (next: FavoriteSiteForm) => {
    setFeedback(null);
    onFormChange(next);
  };

  return (
    <Section title={t("Gerenciar Sites Favoritos", "Manage favorite sites")}>
      {sites.length === 0 ? (
        <p className="settings-hint">
          {t(
            "Nenhum site favorito cadastrado. Adicione abaixo para criar atalhos rápidos.",
            "No favorite sites yet. Add one below to create quick shortcuts.",
          )}
        </p>
      ) : (
        <ul className="settings-sites">
          {sites.map((site) => {
            const active = site.id === activeSiteId;
            const connecting = site.id === connectingId;
            return (
              <li key={site.id} className="settings-site" data-active={active}>
                <div className="settings-site-text">
                  <strong>{site.name || t("Site sem nome", "Unnamed site")}</strong>
                  <span className="settings-hint">{site.webUrl}</span>
                  {active && (
                    <span className="settings-site-current">
                      {t("Atualmente conectado", "Currently connected")}
                    </span>
                  )}
                </div>
                <div className="settings-site-actions">
                  <Button
                    size="sm"
                    variant="outline"
                    // One connection at a time: each one switches the whole window.
                    disabled={active || connectingId !== null}
                    onClick={() => {
                      onConnect(site.id);
                    }}
                  >
                    {connecting ? t("Conectando...", "Connecting...") : t("Conectar", "Connect")}
                  </Button>
                  <Button
                    size="sm"
                    variant="ghost"
                    onClick={() => {
                      onRemove(site.id);
                      setFeedback({
                        type: "success",
                        text: t("Site removido dos favoritos.", "Site removed from favorites."),
                      });
                    }}
                  >
                    {t("Remover", "Remove")}
                  </Button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
      <div className="settings-form">
        <label htmlFor={addressId}>
          {t("URL ou ID do site SharePoint", "SharePoint site URL or ID")}
        </label>
        <input
          id={addressId}
          type="text"
          placeholder={EXAMPLE_SITE_ADDRESS}
          value={form.address}
          onChange={(e) => {
            edit({ ...form, address: e.target.value });
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") void save();
          }}
        />
        <label htmlFor={nameId}>
          {t("Nome personalizado (opcional)", "Custom name (optional)")}
        </label>
        <input
          id={nameId}
          type="text"
          placeholder="Ex: Financeiro, Projetos 2025"
          value={form.name}
          onChange={(e) => {
            edit({ ...form, name: e.target.value });
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") void save();
          }}
        />
        <FeedbackLine feedback={feedback} />
        <Button disabled={saving} onClick={() => void save()}>
          {saving
            ? t("Salvando...", "Saving...")
            : t("Adicionar aos favoritos", "Add to favorites")}
        </Button>
      </div>
    </Section>
  );
}
