// A review list that keeps in the page only the rows near its scrolled view. The list's model (which
// entries are checked, the filter and the sort order) lives in typed arrays here, never in the elements:
// at 150,000 fonts one element per row takes seconds to lay out and gigabytes to hold.
const OVERSCAN_ROWS = 12;

/**
 * Mounts a list of `count` entries into `container` (an element of class review-list).
 * source: {
 *   count, rowHtml(i) → markup of one row (a checkbox in it is bound to entry i),
 *   isHead(i) → true for a group header, checkable(i), value(i) → the checkbox's value, bytes(i),
 *   searchKey(i) → lower-case filter text, sortKey(by, i) → a number or a lower-case text,
 *   groupOf(i) → the group index (headers first in their group; sorting stays inside a group),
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
    this.checkedCount = 0;
    this.checkedBytes = 0;
    for (let i = 0; i < this.count; i += 1) {
      if (source.checkable(i)) {
        this.checked[i] = 1;
        this.checkedCount += 1;
        this.checkedBytes += source.bytes(i);
      }
    }
    this.query = "";
    this.sortBy = "report";
    this.sortKeys = {};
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
    this.checkedBytes += (on ? 1 : -1) * this.source.bytes(i);
    if (this.source.onChange) this.source.onChange();
  }

  // All and None reach every checkable entry, also those the filter hides.
  setAll(on) {
    this.checkedCount = 0;
    this.checkedBytes = 0;
    for (let i = 0; i < this.count; i += 1) {
      if (!this.source.checkable(i)) continue;
      this.checked[i] = on ? 1 : 0;
      if (on) {
        this.checkedCount += 1;
        this.checkedBytes += this.source.bytes(i);
      }
    }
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

  applyFilter() {
    if (!this.query) {
      this.visible = this.order;
    } else {
      if (!this.searchKeys) this.searchKeys = Array.from({ length: this.count }, (_, i) => this.source.searchKey(i) || "");
      this.visible = this.order.filter((i) => this.searchKeys[i].includes(this.query));
    }
    this.container.scrollTop = 0;
    this.layout();
    this.render();
  }

  // The sort keys of one kind, made once per list: a header's key is null.
  keysFor(by) {
    if (!this.sortKeys[by]) {
      this.sortKeys[by] = Array.from({ length: this.count }, (_, i) => (this.source.isHead(i) ? null : this.source.sortKey(by, i)));
    }
    return this.sortKeys[by];
  }

  sort(by) {
    this.sortBy = by;
    if (by === "report") {
      this.order = identity(this.count);
    } else {
      const keys = this.keysFor(by);
      if (this.source.groupOf && !this.groups) this.groups = Int32Array.from({ length: this.count }, (_, i) => this.source.groupOf(i));
      const groups = this.groups;
      // Sizes run largest first; texts in alphabetical order; ties keep the report's order. Sorting stays inside a
      // group, whose header comes first.
      const sign = by === "size" ? -1 : 1;
      this.order = identity(this.count).sort((a, b) => {
        if (groups !== null && groups[a] !== groups[b]) return groups[a] - groups[b];
        const ka = keys[a];
        const kb = keys[b];
        if (ka === null) return -1;
        if (kb === null) return 1;
        if (ka < kb) return -sign;
        if (ka > kb) return sign;
        return a - b;
      });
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
