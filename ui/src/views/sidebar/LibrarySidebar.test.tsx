import { fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import type { DriveSummary } from "../../lib/graph";
import { nextLibrarySort, sortLibraries, type LibrarySort } from "../../lib/sites";
import { LibrarySidebar, type LibrarySidebarProps } from "./LibrarySidebar";

const GRAPH_ORDER: DriveSummary[] = [
  { id: "d1", name: "Documentos" },
  { id: "d2", name: "Apoio" },
  { id: "d3", name: "Arquivo" },
  { id: "d4", name: "Área" },
];

function props(overrides: Partial<LibrarySidebarProps> = {}): LibrarySidebarProps {
  return {
    libraries: GRAPH_ORDER,
    selectedLibraryId: "d1",
    onSelectLibrary: vi.fn(),
    onSelectRecycleBin: vi.fn(),
    recycleBinSelected: false,
    sort: "none",
    onToggleSort: vi.fn(),
    bottomSafeArea: false,
    ...overrides,
  };
}

/** The sort kept the way the root keeps it. */
function SortingSidebar() {
  const [sort, setSort] = useState<LibrarySort>("none");
  return (
    <LibrarySidebar
      {...props({
        libraries: sortLibraries(GRAPH_ORDER, sort),
        sort,
        onToggleSort: () => {
          setSort(nextLibrarySort);
        },
      })}
    />
  );
}

function names(): string[] {
  const sidebar = screen.getByRole("navigation", { name: "Bibliotecas" });
  return within(sidebar)
    .getAllByRole("listitem")
    .map((item) => item.textContent);
}

const heading = () => screen.getByRole("button", { name: /^Bibliotecas/ });

describe("LibrarySidebar", () => {
  it.each([
    ["none", "Bibliotecas", "Clique para ordenar A–Z"],
    ["asc", "Bibliotecas A–Z", "Ordenado A–Z (clique para Z–A)"],
    ["desc", "Bibliotecas Z–A", "Ordenado Z–A (clique para padrão)"],
  ] as const)("labels the heading for the order %s", (sort, label, tooltip) => {
    render(<LibrarySidebar {...props({ sort })} />);
    expect(heading()).toHaveAccessibleName(label);
    expect(heading()).toHaveAttribute("title", tooltip);
  });

  it("cycles through A–Z and Z–A back to Graph's order, accents ignored", () => {
    render(<SortingSidebar />);
    expect(names()).toEqual(["Documentos", "Apoio", "Arquivo", "Área"]);
    fireEvent.click(heading());
    expect(names()).toEqual(["Apoio", "Área", "Arquivo", "Documentos"]);
    expect(heading()).toHaveAccessibleName("Bibliotecas A–Z");
    fireEvent.click(heading());
    expect(names()).toEqual(["Documentos", "Arquivo", "Área", "Apoio"]);
    expect(heading()).toHaveAccessibleName("Bibliotecas Z–A");
    fireEvent.click(heading());
    expect(names()).toEqual(["Documentos", "Apoio", "Arquivo", "Área"]);
    expect(heading()).toHaveAccessibleName("Bibliotecas");
  });

  it("marks the selected library and reports clicks on any library, the selected one too", () => {
    const p = props({ selectedLibraryId: "d3" });
    render(<LibrarySidebar {...p} />);
    expect(screen.getByRole("button", { name: "Arquivo" })).toHaveAttribute("aria-current", "true");
    expect(screen.getByRole("button", { name: "Documentos" })).not.toHaveAttribute("aria-current");

    fireEvent.click(screen.getByRole("button", { name: "Documentos" }));
    fireEvent.click(screen.getByRole("button", { name: "Arquivo" }));
    expect(p.onSelectLibrary).toHaveBeenNthCalledWith(1, "d1");
    expect(p.onSelectLibrary).toHaveBeenNthCalledWith(2, "d3");
  });

  it("marks the recycle bin while the selected library keeps its highlight", () => {
    render(<LibrarySidebar {...props({ recycleBinSelected: true })} />);
    expect(screen.getByRole("button", { name: "Lixeira" })).toHaveAttribute("aria-current", "true");
    expect(screen.getByRole("button", { name: "Documentos" })).toHaveAttribute(
      "aria-current",
      "true",
    );
  });

  it("offers the recycle bin only with an active site", () => {
    const p = props();
    const { rerender } = render(<LibrarySidebar {...p} />);
    fireEvent.click(screen.getByRole("button", { name: "Lixeira" }));
    expect(p.onSelectRecycleBin).toHaveBeenCalledTimes(1);

    const withoutSite: LibrarySidebarProps = { ...p };
    delete withoutSite.onSelectRecycleBin;
    rerender(<LibrarySidebar {...withoutSite} />);
    const trash = screen.getByRole("button", { name: "Lixeira" });
    expect(trash).toBeDisabled();
    fireEvent.click(trash);
    expect(p.onSelectRecycleBin).toHaveBeenCalledTimes(1);
  });
});
