// Text helpers the whole page shares: escaping for markup, sizes, numbers and error texts.
const ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

export function $(id) {
  return document.getElementById(id);
}

export function esc(value) {
  if (!value) return "";
  return String(value).replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

export function fmtSize(bytes) {
  const b = Number(bytes) || 0;
  if (b < 1024) return `${b} B`;
  if (b < 1048576) return `${(b / 1024).toFixed(1)} KB`;
  return `${(b / 1048576).toFixed(2)} MB`;
}

export function errorText(err) {
  if (err && typeof err === "object" && "message" in err) return String(err.message);
  return String(err);
}

export function num(value) {
  return Number(value) || 0;
}

export function stripTags(markup) {
  return String(markup).replace(/<[^>]*>/g, "");
}
