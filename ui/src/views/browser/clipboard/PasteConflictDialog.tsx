// "Conflito (Igual)": a pasted entry meets an entry of the same name in the
// folder; the user renames it, replaces the existing one or cancels. Each
// choice closes the dialog before the browser acts on it.
import { X } from "lucide-react";
import { useState } from "react";
import { Button } from "../../../components/ui/button";
import {
  Modal,
  ModalContent,
  ModalDescription,
  ModalFooter,
  ModalHeader,
  ModalTitle,
} from "../../../components/ui/modal";
import type { PasteConflict } from "./paste";

export type PasteChoice = "rename" | "replace" | "cancel";

export function PasteConflictDialog({
  conflict,
  suggestedName,
  onChoose,
}: {
  conflict: PasteConflict;
  suggestedName: string;
  /** Called with the choice and the new name as typed. */
  onChoose: (choice: PasteChoice, newName: string) => void;
}) {
  const [newName, setNewName] = useState(suggestedName);
  const folder = conflict.targetFolderName;
  const choose = (choice: PasteChoice) => {
    onChoose(choice, newName);
  };
  return (
    <Modal
      open
      onOpenChange={(open) => {
        if (!open) choose("cancel");
      }}
    >
      <ModalContent className="paste-conflict-dialog" hideClose>
        <ModalHeader>
          <ModalTitle>Conflito (Igual)</ModalTitle>
          <ModalDescription>
            {`Já existe um item chamado ${conflict.item.name}${folder === "" ? "" : ` em ${folder}`}. O que deseja fazer?`}
          </ModalDescription>
        </ModalHeader>
        <label className="paste-conflict-field">
          Novo nome
          <input
            type="text"
            value={newName}
            placeholder={conflict.item.name}
            onChange={(event) => {
              setNewName(event.target.value);
            }}
          />
        </label>
        <p className="paste-conflict-note">
          Nada é renomeado automaticamente. Você escolhe: renomear ao colar, substituir, ou
          cancelar.
        </p>
        <ModalFooter>
          <Button
            onClick={() => {
              choose("rename");
            }}
          >
            Renomear e colar
          </Button>
          <Button
            variant="destructive"
            onClick={() => {
              choose("replace");
            }}
          >
            Substituir o que já existe
          </Button>
          <Button
            variant="outline"
            onClick={() => {
              choose("cancel");
            }}
          >
            Cancelar
          </Button>
        </ModalFooter>
        <button
          type="button"
          className="modal-close"
          aria-label="Fechar"
          title="Fechar"
          onClick={() => {
            choose("cancel");
          }}
        >
          <X aria-hidden="true" size={16} />
        </button>
      </ModalContent>
    </Modal>
  );
}
