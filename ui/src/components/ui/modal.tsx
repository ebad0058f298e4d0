// The shared modal dialog: backdrop, centred panel, close button and the
// header, footer, title and description parts. Every dialog open on it counts in one state of
// the page (openModals), which what must hold behind any dialog reads (desktop drops), so that
// no dialog needs to be named there.
import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useLayoutEffect, useRef, type ComponentPropsWithoutRef, type ReactNode } from "react";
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

/**
 * Marks the element that had the focus when a dialog opened, while the dialog is open: a row's
 * button is drawn only while its row is hovered or holds the focus, and the mark keeps it drawn
 * (and so able to take the focus back) behind the dialog.
 */
export const DIALOG_OPENER_ATTRIBUTE = "data-dialog-opener";

export function ModalContent({
  hideClose = false,
  className,
  children,
  onOpenAutoFocus,
  onCloseAutoFocus,
  ...rest
}: ModalContentProps) {
  // The focus goes back to where it was when the dialog opened (a menu gives it back to its own
  // button before its entry opens a dialog), once the dialog has closed.
  const opener = useRef<HTMLElement | null>(null);
  return (
    <Dialog.Portal>
      <Dialog.Overlay className="modal-backdrop" />
      <Dialog.Content
        className={["modal-panel", className].filter(Boolean).join(" ")}
        onOpenAutoFocus={(event) => {
          const focused = document.activeElement;
          opener.current =
            focused instanceof HTMLElement && focused !== document.body ? focused : null;
          opener.current?.setAttribute(DIALOG_OPENER_ATTRIBUTE, "");
          onOpenAutoFocus?.(event);
        }}
        onCloseAutoFocus={(event) => {
          onCloseAutoFocus?.(event);
          const back = opener.current;
          opener.current = null;
          if (back === null || event.defaultPrevented) {
            back?.removeAttribute(DIALOG_OPENER_ATTRIBUTE);
            return;
          }
          event.preventDefault();
          if (back.isConnected) back.focus();
          back.removeAttribute(DIALOG_OPENER_ATTRIBUTE);
        }}
        {...rest}
      >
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
