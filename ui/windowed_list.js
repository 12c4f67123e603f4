// WebKit takes seconds to lay out thousands of rows, so only the rows near the scrolled view are
// displayed; every row and its checkbox stays in the list, so All, None and the count see them all.
const WINDOW_ROWS = 60;

export function windowRows(list) {
  const rows = Array.from(list.children);
  const before = document.createElement("div");
  const after = document.createElement("div");
  list.prepend(before);
  list.append(after);
  for (const row of rows) row.style.display = "none";
  let matching = rows;
  let shown = [];
  let first = 0;
  let rowHeight = 0;
  const render = () => {
    const start = rowHeight ? Math.max(0, Math.floor(list.scrollTop / rowHeight) - WINDOW_ROWS / 3) : 0;
    first = Math.min(start, Math.max(0, matching.length - WINDOW_ROWS));
    const next = matching.slice(first, first + WINDOW_ROWS);
    const keep = new Set(next);
    for (const row of shown) if (!keep.has(row)) row.style.display = "none";
    for (const row of next) row.style.display = "";
    shown = next;
    if (!rowHeight && shown.length)
      rowHeight = (after.offsetTop - before.offsetTop - before.offsetHeight) / shown.length;
    before.style.height = `${first * rowHeight}px`;
    after.style.height = `${(matching.length - first - shown.length) * rowHeight}px`;
  };
  list.addEventListener("scroll", render);
  render();
  return {
    filter(query) {
      matching = rows.filter((row) => (row.dataset.search || "").includes(query));
      list.scrollTop = 0;
      render();
    },
  };
}
