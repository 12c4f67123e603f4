// A review list that keeps in the page only the rows near its scrolled view. The list's model (which
// entries are checked, the filter and the sort order) lives in typed arrays here, never in the elements:
// at 150,000 fonts one element per row takes seconds to lay out and gigabytes to hold.
const OVERSCAN_ROWS = 12;

/**
 * Mounts a list of `count` entries into `container` (an element of class review-list).
 * source: {
 *   count, rowHtml(i) → markup of one row (a checkbox in it is bound to entry i),
 *   isHead(i) → true for a group header, checkable(i), value(i) → the checkbox's value, bytes(i),
 *   searchKey(i) → lower-case filter text, sortKey(by, i) → a number or a lower-case text, or an array of them compared in turn,
 *   groupOf(i) → the group index (headers first in their group; sorting stays inside a group),
 *   fileOf(i) → for a name of a file that has other names (hard links): a key shared by the names in the list,
 *     and linkCount(i), how many names the file has; its bytes count once, and only while every name is checked,
 *     since archiving some names of a file frees nothing,
 *   onRows(added, removed) → told about rows put into and taken out of the page,
 *   onChange() → told after the checked set changed,
 * }
 */
export function mountList(container, source) {
  const list = new WindowedList(container, source);
  list.render();
  return list;
}

class WindowedList {
  constructor(container, source) {
    this.container = container;
    this.source = source;
    this.count = source.count;
    this.checked = new Uint8Array(this.count);
    for (let i = 0; i < this.count; i += 1) if (source.checkable(i)) this.checked[i] = 1;
    this.recount();
    this.query = "";
    this.keep = null;
    this.sortBy = "report";
    this.sortOrders = {};
    this.groups = null;
    this.order = identity(this.count);
    this.visible = this.order;
    this.searchKeys = null;
    this.heights = { row: 0, head: 0 };
    this.rendered = new Map();
    this.sizer = document.createElement("div");
    this.sizer.className = "wl-sizer";
    this.template = document.createElement("template");
    container.replaceChildren(this.sizer);
    this.onScroll = () => this.render();
    this.onBoxChange = (e) => this.toggle(e.target);
    container.addEventListener("scroll", this.onScroll, { passive: true });
    container.addEventListener("change", this.onBoxChange);
    this.layout();
  }

  // Heights are measured once per kind: rows are single-line by the style sheet, so all rows of a kind match.
  measure(kind, i) {
    if (this.heights[kind]) return this.heights[kind];
    const el = this.build(i);
    el.style.visibility = "hidden";
    this.sizer.append(el);
    this.heights[kind] = el.offsetHeight || 1;
    el.remove();
    return this.heights[kind];
  }

  heightOf(i) {
    return this.source.isHead(i) ? this.measure("head", i) : this.measure("row", i);
  }

  layout() {
    const n = this.visible.length;
    this.tops = new Float64Array(n + 1);
    for (let p = 0; p < n; p += 1) this.tops[p + 1] = this.tops[p] + this.heightOf(this.visible[p]);
    this.sizer.style.height = `${this.tops[n]}px`;
    this.clearRows();
  }

  clearRows() {
    const removed = [...this.rendered.values()];
    for (const el of removed) el.remove();
    this.rendered.clear();
    if (removed.length && this.source.onRows) this.source.onRows([], removed);
  }

  build(i) {
    this.template.innerHTML = this.source.rowHtml(i);
    const el = this.template.content.firstElementChild;
    el.dataset.i = String(i);
    const box = el.querySelector("input[type=checkbox]");
    if (box) {
      box.dataset.i = String(i);
      box.checked = this.checked[i] === 1;
    }
    return el;
  }

  // The first position whose row ends below `y`.
  positionAt(y) {
    let lo = 0;
    let hi = this.visible.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.tops[mid + 1] <= y) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  render() {
    const n = this.visible.length;
    const top = this.container.scrollTop;
    const first = Math.max(0, this.positionAt(top) - OVERSCAN_ROWS);
    const last = Math.min(n, this.positionAt(top + this.container.clientHeight) + 1 + OVERSCAN_ROWS);
    const wanted = new Map();
    for (let p = first; p < last; p += 1) wanted.set(this.visible[p], p);
    const removed = [];
    // The row holding the focus stays, wherever it has scrolled to: removing it would drop the focus on the body.
    const focused = document.activeElement;
    for (const [i, el] of this.rendered) {
      if (wanted.has(i) || el.contains(focused)) continue;
      el.remove();
      this.rendered.delete(i);
      removed.push(el);
    }
    // Rows stand in the page in list order, so that Tab walks them from the top; a new row goes right after the
    // row above it, and rows already in the page are never moved (moving the focused one would lose the focus).
    const added = [];
    let above = null;
    for (const [i, p] of wanted) {
      const kept = this.rendered.get(i);
      if (kept) {
        above = kept;
        continue;
      }
      const el = this.build(i);
      el.classList.add("wl-row");
      el.classList.toggle("wl-last", p === n - 1);
      el.style.top = `${this.tops[p]}px`;
      if (above) above.after(el);
      else this.sizer.prepend(el);
      above = el;
      this.rendered.set(i, el);
      added.push(el);
    }
    if ((added.length || removed.length) && this.source.onRows) this.source.onRows(added, removed);
  }

  toggle(box) {
    if (!box.matches("input[type=checkbox][data-i]")) return;
    const i = Number(box.dataset.i);
    const on = box.checked ? 1 : 0;
    if (this.checked[i] === on) return;
    this.checked[i] = on;
    this.checkedCount += on ? 1 : -1;
    this.checkedBytes += this.bytesChange(i, on ? 1 : -1);
    if (this.source.onChange) this.source.onChange();
  }

  // What checking (step 1) or unchecking (step -1) entry i adds to the bytes that the checked entries free.
  bytesChange(i, step) {
    const key = this.source.fileOf ? this.source.fileOf(i) : null;
    if (key === null || key === undefined) return step * this.source.bytes(i);
    const file = this.sharedFiles.get(key) || { checked: 0 };
    const links = this.source.linkCount(i);
    const freed = (n) => (n >= links ? this.source.bytes(i) : 0);
    const before = freed(file.checked);
    file.checked += step;
    this.sharedFiles.set(key, file);
    return freed(file.checked) - before;
  }

  recount() {
    this.checkedCount = 0;
    this.checkedBytes = 0;
    this.sharedFiles = new Map();
    for (let i = 0; i < this.count; i += 1) {
      if (this.checked[i] !== 1) continue;
      this.checkedCount += 1;
      this.checkedBytes += this.bytesChange(i, 1);
    }
  }

  // All and None reach every checkable entry, also those the filter hides.
  setAll(on) {
    for (let i = 0; i < this.count; i += 1) if (this.source.checkable(i)) this.checked[i] = on ? 1 : 0;
    this.recount();
    for (const box of this.sizer.querySelectorAll("input[type=checkbox][data-i]")) {
      box.checked = this.checked[Number(box.dataset.i)] === 1;
    }
    if (this.source.onChange) this.source.onChange();
  }

  // The values of the checked entries in list order, hidden ones included.
  checkedValues() {
    const values = [];
    for (const i of this.order) if (this.checked[i] === 1) values.push(this.source.value(i));
    return values;
  }

  isChecked(i) {
    return this.checked[i] === 1;
  }

  filter(query) {
    this.query = query;
    this.applyFilter();
  }

  /** Shows only the entries that keep(i) accepts (null: every entry), besides the text filter. */
  restrict(keep) {
    this.keep = keep;
    this.applyFilter();
  }

  applyFilter() {
    if (!this.query && !this.keep) {
      this.visible = this.order;
    } else {
      if (this.query && !this.searchKeys) this.searchKeys = Array.from({ length: this.count }, (_, i) => this.source.searchKey(i) || "");
      const keep = this.keep;
      this.visible = this.order.filter((i) => (!this.query || this.searchKeys[i].includes(this.query)) && (!keep || keep(i)));
    }
    this.container.scrollTop = 0;
    this.layout();
    this.render();
  }

  // The entries in the order of one kind's keys, ties in list order, made once per list; the keys are not kept.
  orderFor(by) {
    if (!this.sortOrders[by]) {
      const keyOf = (i) => (this.source.isHead(i) ? null : this.source.sortKey(by, i));
      this.sortOrders[by] = keyOrder(this.count, keyOf, by === "size" ? -1 : 1);
    }
    return this.sortOrders[by];
  }

  sort(by) {
    this.sortBy = by;
    if (by === "report") {
      this.order = identity(this.count);
    } else {
      // Sizes run largest first; texts in alphabetical order; ties keep the report's order. Sorting stays inside a
      // group, whose header comes first: a stable counting sort by group of the order by key.
      let order = this.orderFor(by).slice();
      if (this.source.groupOf) {
        if (!this.groups) this.groups = groupRanks(this.count, this.source.groupOf);
        order = countingSort(order, this.groups.ranks, this.groups.size);
      }
      this.order = order;
    }
    this.applyFilter();
  }

  /** Scrolls entry i into the middle of the view; false when the filter hides it. */
  reveal(i) {
    const p = this.visible.indexOf(i);
    if (p < 0) return false;
    this.container.scrollTop = Math.max(0, this.tops[p] - this.container.clientHeight / 2);
    this.render();
    return true;
  }

  destroy() {
    this.container.removeEventListener("scroll", this.onScroll);
    this.container.removeEventListener("change", this.onBoxChange);
    this.clearRows();
    this.sizer.remove();
  }
}

function identity(n) {
  const order = new Int32Array(n);
  for (let i = 0; i < n; i += 1) order[i] = i;
  return order;
}

const compareKeys = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

const keyPart = (key, p) => (key === null ? null : Array.isArray(key) ? (key[p] ?? null) : p === 0 ? key : null);

/**
 * The places 0..count-1 ordered by their keys (a number or a text, or an array of them compared in turn; null,
 * for a group's header, first), rising (sign 1) or falling (sign -1), ties in place order. The first parts are
 * ranked and counted out; only entries whose first parts tie (the files of one folder) are compared further.
 * Sorting every entry with a comparison of its whole key held the page for half a second at 150,000 fonts.
 */
function keyOrder(count, keyOf, sign) {
  const keys = new Array(count);
  let parts = 1;
  for (let i = 0; i < count; i += 1) {
    keys[i] = keyOf(i);
    if (Array.isArray(keys[i])) parts = Math.max(parts, keys[i].length);
  }
  const { ranks, size } = columnRanks(keys.map((key) => keyPart(key, 0)), sign);
  const order = countingSort(identity(count), ranks, size);
  if (parts === 1) return order;
  const byRest = (a, b) => {
    for (let p = 1; p < parts; p += 1) {
      const c = compareKeys(keyPart(keys[a], p), keyPart(keys[b], p));
      if (c !== 0) return sign * c;
    }
    return a - b;
  };
  let start = 0;
  for (let at = 1; at <= count; at += 1) {
    if (at < count && ranks[order[at]] === ranks[order[start]]) continue;
    if (at - start > 1 && ranks[order[start]] !== 0) order.subarray(start, at).sort(byRest);
    start = at;
  }
  return order;
}

function columnRanks(column, sign) {
  return distinctRanks(column, sign) || sortedRanks(column, sign);
}

// After this many entries, a column with more distinct keys than half of them is taken as mostly distinct.
const DISTINCT_PROBE = 2048;

// Few distinct keys (the folders of a library): each distinct key is compared, not each entry; null when the
// keys turn out mostly distinct.
function distinctRanks(column, sign) {
  const ids = new Map();
  const distinct = [];
  const idOf = new Int32Array(column.length);
  for (let i = 0; i < column.length; i += 1) {
    const key = column[i];
    if (key === null) {
      idOf[i] = -1;
      continue;
    }
    let id = ids.get(key);
    if (id === undefined) {
      id = distinct.length;
      ids.set(key, id);
      distinct.push(key);
      if (i >= DISTINCT_PROBE && distinct.length * 2 > i) return null;
    }
    idOf[i] = id;
  }
  const byKey = identity(distinct.length).sort((a, b) => sign * compareKeys(distinct[a], distinct[b]));
  const rankOfId = new Uint32Array(distinct.length);
  for (let r = 0; r < byKey.length; r += 1) rankOfId[byKey[r]] = r + 1;
  const ranks = new Uint32Array(column.length);
  for (let i = 0; i < column.length; i += 1) ranks[i] = idOf[i] < 0 ? 0 : rankOfId[idOf[i]];
  return { ranks, size: distinct.length + 1 };
}

// Mostly distinct keys (names, file names): the entries sorted once, equal neighbours sharing a rank.
function sortedRanks(column, sign) {
  const present = [];
  for (let i = 0; i < column.length; i += 1) if (column[i] !== null) present.push(i);
  const sorted = Int32Array.from(present).sort((a, b) => sign * compareKeys(column[a], column[b]));
  const ranks = new Uint32Array(column.length);
  let rank = 0;
  for (let p = 0; p < sorted.length; p += 1) {
    if (p === 0 || column[sorted[p]] !== column[sorted[p - 1]]) rank += 1;
    ranks[sorted[p]] = rank;
  }
  return { ranks, size: rank + 1 };
}

function groupRanks(count, groupOf) {
  const ranks = new Uint32Array(count);
  let size = 1;
  for (let i = 0; i < count; i += 1) {
    ranks[i] = groupOf(i);
    size = Math.max(size, ranks[i] + 1);
  }
  return { ranks, size };
}

// `order` stably reordered by ranks[entry] (each below `size`).
function countingSort(order, ranks, size) {
  const starts = new Uint32Array(size + 1);
  for (let p = 0; p < order.length; p += 1) starts[ranks[order[p]] + 1] += 1;
  for (let r = 1; r <= size; r += 1) starts[r] += starts[r - 1];
  const sorted = new Int32Array(order.length);
  for (let p = 0; p < order.length; p += 1) sorted[starts[ranks[order[p]]]++] = order[p];
  return sorted;
}
