// The health report on the main view: ring chart, counters, headline, badges and short previews.
import { $, num } from "./format.js";
import { state } from "./state.js";

const RING_CIRCUMFERENCE = 289.03;
const EMPTY_LANG_PREVIEW = "Arabic/ · Latin/ · Arial/ · Futura/";

function setRingArc(id, length, start) {
  const arc = $(id);
  arc.setAttribute("stroke-dasharray", `${length.toFixed(1)} ${(RING_CIRCUMFERENCE - length).toFixed(1)}`);
  arc.setAttribute("stroke-dashoffset", (-start).toFixed(1));
}

function renderRing(report) {
  const total = Math.max(1, num(report.total_fonts));
  const share = (count) => (count / total) * RING_CIRCUMFERENCE;
  const protectedLen = share(num(report.protected_count));
  const unusedLen = share(Math.max(0, num(report.extractable_count) - num(report.duplicate_extra_count)));
  const dupLen = share(num(report.duplicate_extra_count));
  const corruptLen = share(num(report.corrupted_count));
  setRingArc("ringProtected", protectedLen, 0);
  setRingArc("ringUnused", unusedLen, protectedLen);
  setRingArc("ringDup", dupLen, protectedLen + unusedLen);
  setRingArc("ringCorrupt", corruptLen, protectedLen + unusedLen + dupLen);
}

function duplicatesPreview(report) {
  const groups = report.duplicate_groups || [];
  if (groups.length === 0) return t("noDups");
  return groups
    .slice(0, 3)
    .map((g) => `${g.display_name} (×${(g.items || []).length})`)
    .join(", ");
}

// While a report's fonts arrive, its corrupted files are still indexes into them: an ellipsis stands for their
// names until they follow.
function corruptedPreview(report) {
  const broken = report.corrupted_fonts || [];
  if (broken.length === 0) return t("allHealthy");
  const shown = broken.slice(0, 3);
  if (shown.some((f) => typeof f !== "object")) return "…";
  return shown.map((f) => f.file_name).join(", ");
}

function languagesPreview(report) {
  const langs = (report.language_breakdown || []).slice(0, 2).map((l) => `${l.language}/`);
  const fams = (report.family_breakdown || []).slice(0, 2).map((f) => `${f.family}/ (${num(f.count)})`);
  const parts = [langs.join(" · "), fams.join(" · ")].filter((p) => p !== "");
  return parts.length ? parts.join("  |  ") : EMPTY_LANG_PREVIEW;
}

export function renderReport(report = state.report) {
  if (!report) return;
  const custom = report.scope === "custom";
  $("statTotal").textContent = String(num(report.total_fonts));
  $("statTotalLabel").textContent = t(custom ? "customFonts" : "osFonts");
  $("cntProtected").textContent = String(num(report.protected_count));
  $("cntExtractable").textContent = String(num(report.extractable_count));
  $("cntDuplicates").textContent = String(num(report.duplicate_extra_count));
  $("cntCorrupted").textContent = String(num(report.corrupted_count));
  $("cntHidden").textContent = String(num(report.hidden_count));
  $("whitelistPillText").textContent = t("wlLocked", { n: num(report.protected_count) });
  $("scanMetaText").textContent = t("scannedIn", {
    s: (num(report.duration_ms) / 1000).toFixed(2),
    scope: t(custom ? "scopeCustom" : "scopeSystem"),
  });
  const extractable = num(report.extractable_count);
  $("heroHeadline").innerHTML = extractable > 0 ? t("heroHealthBloat", { n: extractable }) : t("heroHealthClean");
  renderRing(report);
  $("badgeExtractable").textContent = t("badgeSafeMove", { n: extractable });
  $("badgeDuplicates").textContent = t("badgeDup", {
    n: num(report.duplicate_extra_count),
    g: num(report.duplicate_groups_count),
  });
  $("badgeCorrupted").textContent = t("badgeBroken", { n: num(report.corrupted_count) });
  $("badgeLanguages").textContent = t("badgeScriptsFam", {
    l: (report.language_breakdown || []).length,
    f: (report.family_breakdown || []).length,
  });
  $("previewDuplicates").textContent = duplicatesPreview(report);
  $("previewCorrupted").textContent = corruptedPreview(report);
  $("previewLanguages").textContent = languagesPreview(report);
}
