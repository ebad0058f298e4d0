// The shared modal dialog: backdrop, centred panel, close button and the
// header, footer, title and description parts. Every dialog open on it counts in one state of
// the page (openModals), which what must hold behind any dialog reads (desktop drops), so that
// no dialog needs to be named there.
import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useLayoutEffect, type ComponentPropsWithoutRef, type ReactNode } from "react";
import { countOpenModal } from "./openModals";

export interface ModalProps extends ComponentPropsWithoutRef<typeof Dialog.Root> {
  /** Always given: the dialog counts as open while it is true. */
  open: boolean;
}

export function Modal(props: ModalProps) {
  const { open } = props;
  // Counted in the commit that draws it, before any event can arrive behind it.
  useLayoutEffect(() => (open ? countOpenModal() : undefined), [open]);
  return <Dialog.Root {...props} />;
}

export interface ModalContentProps extends ComponentPropsWithoutRef<typeof Dialog.Content> {
  hideClose?: boolean;
  children: ReactNode;
}

export function ModalContent({
  hideClose = false,
  className,
  children,
  ...rest
}: ModalContentProps) {
  return (
    <Dialog.Portal>
      <Dialog.Overlay className="modal-backdrop" />
      <Dialog.Content className={["modal-panel", className].filter(Boolean).join(" ")} {...rest}>
        {children}
        {!hideClose && (
          <Dialog.Close className="modal-close">
            <X aria-hidden="true" size={16} />
            <span className="sr-only">Close</span>
          </Dialog.Close>
        )}
      </Dialog.Content>
    </Dialog.Portal>
  );
}

export function ModalHeader({ children }: { children: ReactNode }) {
  return <div className="modal-header">{children}</div>;
}

export function ModalFooter({ children }: { children: ReactNode }) {
  return <div className="modal-footer">{children}</div>;
}

// A title stays on one line: a long one (a file's name) ends in an ellipsis, its whole text in
// the tooltip.
export function ModalTitle({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <Dialog.Title
      className={["modal-title", className].filter(Boolean).join(" ")}
      title={typeof children === "string" ? children : undefined}
    >
      {children}
    </Dialog.Title>
  );
}

/** A name or address on a line of its own in a dialog: cut with an ellipsis, whole in the tooltip. */
export function ModalName({ text, className }: { text: string; className?: string }) {
  return (
    <span className={["modal-name", className].filter(Boolean).join(" ")} title={text}>
      {text}
    </span>
  );
}

export function ModalDescription({ children }: { children: ReactNode }) {
  return <Dialog.Description className="modal-description">{children}</Dialog.Description>;
}
