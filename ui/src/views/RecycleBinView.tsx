// The site's recycle bin. A later change lists and restores its items.
export interface RecycleBinViewProps {
  siteId: string;
  searchQuery: string;
}

export function RecycleBinView({ siteId }: RecycleBinViewProps) {
  return (
    <section className="recycle-bin" aria-label="Lixeira" data-site-id={siteId}>
      <h2>Lixeira</h2>
    </section>
  );
}
