// The account button and its menu: who is signed in, the session status and sign-out.
import { LogOut } from "lucide-react";
import { useAuth } from "../../services/auth";
import { useFavorites } from "../../services/favorites";
import { logFailure } from "../../services/log";
import { PLACEHOLDER_ADDRESS, avatarLetter, syncTimeOfDay } from "./account";
import { useAccountPhoto } from "./useAccountPhoto";

function Avatar({ photo, letter }: { photo: string | null; letter: string }) {
  return photo !== null ? (
    <img className="account-avatar" src={photo} alt="" />
  ) : (
    <span className="account-avatar" aria-hidden="true">
      {letter}
    </span>
  );
}

export function AccountMenu({ open, onToggle }: { open: boolean; onToggle: () => void }) {
  const { account, logout } = useAuth();
  const { lastConnection } = useFavorites();
  const photo = useAccountPhoto(account === null ? null : account.username);
  const letter = avatarLetter(account?.name);
  const syncedAt = syncTimeOfDay(lastConnection);

  return (
    <div className="header-menu-area">
      <button
        type="button"
        className="account-button"
        aria-label="Conta"
        aria-expanded={open}
        onClick={onToggle}
      >
        <Avatar photo={photo} letter={letter} />
      </button>
      {open && (
        <div className="header-dropdown account-menu" role="region" aria-label="Conta">
          <div className="account-identity">
            <Avatar photo={photo} letter={letter} />
            <div>
              <p className="account-name">{account?.name?.trim() || "Usuário"}</p>
              <p className="account-username">{account?.username || PLACEHOLDER_ADDRESS}</p>
            </div>
          </div>
          <div className="account-status">
            <p className="account-status-heading">Status da Sessão</p>
            <p>
              <span className="status-dot" aria-hidden="true" />
              Conectado
            </p>
            {syncedAt !== null && <p className="account-sync">Última sincronização: {syncedAt}</p>}
          </div>
          <button
            type="button"
            className="account-sign-out"
            onClick={() => {
              onToggle();
              logout().catch((error: unknown) => {
                logFailure("Falha ao encerrar a sessão", error);
              });
            }}
          >
            <LogOut aria-hidden="true" size={16} />
            Encerrar Sessão
          </button>
        </div>
      )}
    </div>
  );
}
