// "Compartilhar": with named people (address chips and suggestions), with the
// organisation, or as a link anyone can open; read-only and block download.
import { Loader2 } from "lucide-react";
import { useEffect, useEffectEvent, useRef, useState, type KeyboardEvent } from "react";
import { Button } from "../../components/ui/button";
import { useWindowEvent } from "../../hooks/useWindowEvent";
import {
  Modal,
  ModalContent,
  ModalDescription,
  ModalFooter,
  ModalHeader,
  ModalName,
  ModalTitle,
} from "../../components/ui/modal";
import type { LibraryEntry, PersonEmail } from "../../lib/graph";
import { isFolderEntry } from "../../lib/items";
import {
  endOfDayIso,
  isValidEmail,
  mergeSuggestions,
  recentMatches,
  searchableText,
  SHARE_DIAG_KEY,
  splitAddresses,
  uniqueAddresses,
  type ShareRequest,
  type Suggestion,
} from "../../lib/sharing";
import { readKey, removeKey, writeKey } from "../../lib/storage";
import { useNotifications } from "../../services/notifications";
import "./share.css";

export const SEARCH_DELAY_MS = 250;
const EXAMPLE_ADDRESS = "nome@empresa.com";

export interface ShareDialogProps {
  isOpen: boolean;
  onClose: () => void;
  document: LibraryEntry | null;
  onSubmit: (request: ShareRequest) => Promise<void>;
  onSearchEmails: (query: string) => Promise<PersonEmail[]>;
  recentEmails: readonly string[];
  externalSharingEnabled: boolean;
}

function Switch({
  label,
  hint,
  checked,
  disabled = false,
  onChange,
}: {
  label: string;
  hint: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <label className="share-switch">
      <input
        type="checkbox"
        role="switch"
        checked={checked}
        disabled={disabled}
        onChange={(event) => {
          onChange(event.target.checked);
        }}
      />
      <span>
        <strong>{label}</strong>
        <small>{hint}</small>
      </span>
    </label>
  );
}

export function ShareDialog(props: ShareDialogProps) {
  return (
    <Modal
      open={props.isOpen}
      onOpenChange={(open) => {
        if (!open) props.onClose();
      }}
    >
      {props.isOpen && <ShareForm {...props} />}
    </Modal>
  );
}

// Mounted at each opening, so every opening starts from the defaults.
function ShareForm({
  onClose,
  document,
  onSubmit,
  onSearchEmails,
  recentEmails,
  externalSharingEnabled,
}: ShareDialogProps) {
  const { addNotification } = useNotifications();
  const [chips, setChips] = useState<string[]>([]);
  const [typed, setTyped] = useState("");
  const [organization, setOrganization] = useState(false);
  const [readOnly, setReadOnly] = useState(true);
  const [blockDownload, setBlockDownload] = useState(false);
  const [anyone, setAnyone] = useState(false);
  const [expiry, setExpiry] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const [opened, setOpened] = useState(false);
  const [directory, setDirectory] = useState<{ query: string; people: PersonEmail[] } | null>(null);
  const [suggestionsHidden, setSuggestionsHidden] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  const pieces = splitAddresses(typed);
  const typedValid = pieces.length > 0 && pieces.every(isValidEmail);
  const typedInvalid = pieces.length > 0 && !typedValid;
  const folder = document !== null && isFolderEntry(document);

  // The directory is asked 250 ms after the typed text last changed; older answers are dropped.
  const query = searchableText(typed);
  const search = useEffectEvent((text: string, isCurrent: () => boolean) => {
    onSearchEmails(text).then(
      (people) => {
        if (isCurrent()) setDirectory({ query: text, people: people.slice(0, 10) });
      },
      () => {
        if (isCurrent()) setDirectory(null);
      },
    );
  });
  useEffect(() => {
    if (query === undefined) return;
    let current = true;
    const timer = setTimeout(() => {
      search(query, () => current);
    }, SEARCH_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [query]);

  const people = query !== undefined && directory?.query === query ? directory.people : [];
  const suggestions: Suggestion[] = suggestionsHidden
    ? []
    : mergeSuggestions(recentMatches(recentEmails, typed), people);

  // Ctrl+Alt+Shift+D (by key position) switches the share diagnostics on this machine.
  // Heard before the page's own keys, and kept from them.
  const toggleDiagnostics = (event: globalThis.KeyboardEvent) => {
    if (!(event.ctrlKey && event.altKey && event.shiftKey && event.code === "KeyD")) return;
    event.preventDefault();
    event.stopPropagation();
    const on = readKey(window.localStorage, SHARE_DIAG_KEY) !== "1";
    if (on) writeKey(window.localStorage, SHARE_DIAG_KEY, "1");
    else removeKey(window.localStorage, SHARE_DIAG_KEY);
    addNotification(
      "Diagnóstico de compartilhamento",
      on ? "Ligado nesta máquina. O próximo compartilhamento grava o log." : "Desligado.",
      "info",
    );
  };
  useWindowEvent("keydown", toggleDiagnostics, { capture: true });

  const addChips = (addresses: readonly string[]) => {
    setChips((current) => uniqueAddresses([...current, ...addresses]));
    setTyped("");
    setSuggestionsHidden(true);
  };

  const commitTyped = () => {
    if (typed.trim() === "" || !typedValid) return;
    addChips(pieces);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" || event.key === "," || event.key === ";") {
      event.preventDefault();
      commitTyped();
    }
  };

  const canSubmit =
    document !== null &&
    !submitting &&
    (anyone || organization || chips.length > 0 || (typed.trim() !== "" && typedValid));

  const submit = async () => {
    if (!canSubmit) return;
    let request: ShareRequest;
    if (anyone) {
      request = {
        emails: [],
        shareWithOrganization: false,
        readOnly,
        blockDownload: false,
        anyone: true,
      };
      const iso = expiry === "" ? undefined : endOfDayIso(expiry);
      if (iso !== undefined) request.expirationDateTime = iso;
    } else {
      if (typedInvalid) return;
      const emails = uniqueAddresses(
        [...chips, ...pieces].map((e) => e.trim()).filter(isValidEmail),
      );
      if (!organization && emails.length === 0) return;
      request = {
        emails,
        shareWithOrganization: organization,
        readOnly,
        blockDownload,
        anyone: false,
      };
    }
    setSubmitting(true);
    try {
      await onSubmit(request);
    } finally {
      setSubmitting(false);
    }
  };

  const placeholder =
    chips.length > 0
      ? "Digite e pressione Enter..."
      : organization
        ? `Opcional (ex.: ${EXAMPLE_ADDRESS})`
        : EXAMPLE_ADDRESS;

  return (
    <ModalContent
      className="share-dialog"
      // The dialog hears Escape before the field does: with suggestions showing, Escape
      // only hides them and keeps what was typed.
      onEscapeKeyDown={(event) => {
        if (suggestions.length === 0) return;
        event.preventDefault();
        setSuggestionsHidden(true);
      }}
      // The field takes the focus once the dialog has noted where to give it back.
      onOpenAutoFocus={(event) => {
        event.preventDefault();
        field.current?.focus();
        setOpened(true);
      }}
    >
      <ModalHeader>
        <ModalTitle>Compartilhar</ModalTitle>
        <ModalDescription>
          Compartilhe por e-mail, por link da organização, ou gere um link "Qualquer Pessoa".
        </ModalDescription>
      </ModalHeader>
      <div className="share-body">
        <div className="share-item">
          <span>Item</span>
          <ModalName
            className="share-item-name"
            text={document?.name !== undefined && document.name !== "" ? document.name : "—"}
          />
        </div>
        {externalSharingEnabled && (
          <Switch
            label="Qualquer Pessoa (link público)"
            hint="Gera um link que qualquer pessoa com a URL abre, sem login. Depende da política do seu SharePoint."
            checked={anyone}
            onChange={setAnyone}
          />
        )}
        {anyone ? (
          <div className="share-field">
            <label htmlFor="share-expiry">Expira em (opcional)</label>
            <input
              id="share-expiry"
              type="date"
              value={expiry}
              onChange={(event) => {
                setExpiry(event.target.value);
              }}
            />
            <small>Deixe em branco para o link não expirar.</small>
          </div>
        ) : (
          <>
            <div className="share-field">
              <label htmlFor="share-recipients">
                {organization ? "E-mails (opcional)" : "E-mail do destinatário"}
              </label>
              <input
                id="share-recipients"
                ref={field}
                type="text"
                inputMode="email"
                autoComplete="off"
                // Shown again after the anonymous switch, the field has the focus again.
                autoFocus={opened}
                placeholder={placeholder}
                value={typed}
                onChange={(event) => {
                  setTyped(event.target.value);
                  setSuggestionsHidden(false);
                  if (searchableText(event.target.value) === undefined) setDirectory(null);
                }}
                onKeyDown={onKeyDown}
                onBlur={() => {
                  setTimeout(commitTyped, 0);
                }}
              />
              {suggestions.length > 0 && (
                <ul className="share-suggestions" role="listbox" aria-label="Sugestões">
                  {suggestions.map((s) => (
                    <li
                      key={s.address.toLowerCase()}
                      role="option"
                      aria-selected={false}
                      title={s.name === undefined ? s.address : `${s.name} <${s.address}>`}
                      onMouseDown={(event) => {
                        event.preventDefault();
                      }}
                      onClick={() => {
                        addChips([s.address]);
                      }}
                    >
                      <span>{s.address}</span>
                      {s.name !== undefined && <small>{s.name}</small>}
                      <em>{s.source === "recent" ? "Recente" : "Diretório"}</em>
                    </li>
                  ))}
                </ul>
              )}
              {chips.length > 0 && (
                <ul className="share-chips" aria-label="Destinatários">
                  {chips.map((chip) => (
                    <li key={chip.toLowerCase()}>
                      {chip}
                      <button
                        type="button"
                        aria-label={`Remover ${chip}`}
                        onClick={() => {
                          setChips((current) =>
                            current.filter((c) => c.toLowerCase() !== chip.toLowerCase()),
                          );
                        }}
                      >
                        ×
                      </button>
                    </li>
                  ))}
                </ul>
              )}
              {!organization && typedInvalid && (
                <small className="share-hint">Informe um e-mail válido e pressione Enter.</small>
              )}
            </div>
            <Switch
              label="Compartilhar com a organização"
              hint="Cria um link acessível apenas para usuários da sua organização (sem público)."
              checked={organization}
              onChange={setOrganization}
            />
          </>
        )}
        <Switch
          label="Somente leitura"
          hint="Quando desativado, permite edição."
          checked={readOnly}
          onChange={(on) => {
            setReadOnly(on);
            if (!on) setBlockDownload(false);
          }}
        />
        {!anyone && (
          <Switch
            label="Evitar download"
            hint="Cria um link de visualização que bloqueia download (quando suportado)."
            checked={blockDownload}
            disabled={folder || !readOnly}
            onChange={(on) => {
              setBlockDownload(on);
              if (on) setReadOnly(true);
            }}
          />
        )}
      </div>
      <ModalFooter>
        <Button variant="outline" disabled={submitting} onClick={onClose}>
          Cancelar
        </Button>
        <Button disabled={!canSubmit} onClick={() => void submit()}>
          {submitting && <Loader2 size={14} className="spin" aria-hidden />}
          Compartilhar
        </Button>
      </ModalFooter>
    </ModalContent>
  );
}
