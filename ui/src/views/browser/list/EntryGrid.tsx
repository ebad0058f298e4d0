// The entries of the folder as a grid of cards after a sort bar, each card with its checkbox,
// menu button, icon and name, and the detail its folder's sort shows.
import { memo, useRef } from "react";
import type { SortKey } from "../folderView/entries";
import {
  DropOverlay,
  EntryCheckbox,
  EntryName,
  entryEvents,
  MenuButton,
  PathLine,
  SortButtons,
  TypeIcon,
  useLeaveWhenGone,
  useRowFocusKept,
} from "./entryParts";
import { entryProps, type EntryProps, type ViewProps } from "./entryProps";
import { useRowFocus } from "./rowFocus";
import { useGridShape, useRowWindow, type RowSize } from "./rowWindow";

/** A card's height (px): about, until one is drawn and measured. */
const CARD_SIZE: RowSize = { typical: 150 };

/** A card's icon, name, path line and the detail its folder's sort shows. */
const CardText = memo(function CardText({
  entry,
  handlers,
  pathLine,
  sortKey,
}: Pick<EntryProps, "entry" | "handlers" | "pathLine"> & { sortKey: SortKey }) {
  return (
    <>
      <span className="entry-icon">
        <TypeIcon entry={entry} size={32} />
      </span>
      <EntryName entry={entry} handlers={handlers} />
      <PathLine pathLine={pathLine} />
      {sortKey === "modified" && <span className="entry-detail">{entry.modified}</span>}
      {sortKey === "size" && <span className="entry-detail">{entry.size}</span>}
    </>
  );
});

const GridCard = memo(function GridCard(props: EntryProps & { sortKey: SortKey }) {
  const { entry, handlers, sortKey, pathLine } = props;
  useLeaveWhenGone(entry, handlers);
  useRowFocusKept(entry.id, props.focus);
  return (
    <li className="entry-card" {...entryEvents(props)}>
      <span className="entry-card-corner">
        <EntryCheckbox {...props} />
        <MenuButton {...props} place="gridButton" />
      </span>
      <CardText entry={entry} handlers={handlers} pathLine={pathLine} sortKey={sortKey} />
      <DropOverlay text={props.dropText} />
    </li>
  );
});

export function EntryGrid(view: ViewProps) {
  const { entries, sort, onSort } = view;
  const list = useRef<HTMLUListElement>(null);
  const { columns, gap } = useGridShape(list);
  // The grid is windowed by its rows of cards; the first card of a drawn row measures the row.
  const rows = useRowWindow(
    list,
    Math.ceil(entries.length / columns),
    CARD_SIZE,
    gap,
    (row) => row,
  );
  const focus = useRowFocus(list);
  const first = rows.first * columns;
  return (
    <div className="entry-grid-view">
      <div className="entry-sort-bar">
        <span>Ordenar:</span>
        <SortButtons sort={sort} onSort={onSort} />
      </div>
      <ul className="entry-grid" aria-label="Itens" ref={list} style={rows.style} tabIndex={-1}>
        {entries.slice(first, (rows.last + 1) * columns).map((entry, offset) => {
          const index = first + offset;
          const rowStart = index % columns === 0;
          return (
            <GridCard
              key={entry.id}
              {...entryProps(view, focus, entry, index)}
              measure={rowStart ? rows.measure : undefined}
              measureIndex={rowStart ? index / columns : undefined}
              sortKey={view.sort.key}
            />
          );
        })}
      </ul>
    </div>
  );
}
