"use strict";

// var, so that i18n.js and the window tests reach it as window.state.
var state = {
  lang: storedLanguage(),
  defaults: null,
  report: null,
  scanning: false,
  lastExportDir: null,
};

const RING_CIRCUMFERENCE = 289.03;
const TOAST_MS = 9000;
const EMPTY_LANG_PREVIEW = "Arabic/ · Latin/ · Arial/ · Futura/";
const WINDOW_ROWS = 60;
const ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

let toastTimer = null;

function storedLanguage() {
  try {
    return localStorage.getItem("kernwell_lang") || "en";
  } catch (e) {
    // Storage can be refused by the web view; the page still works in English.
    return "en";
  }
}

function $(id) {
  return document.getElementById(id);
}

function esc(value) {
  if (!value) return "";
  return String(value).replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

function fmtSize(bytes) {
  const b = Number(bytes) || 0;
  if (b < 1024) return `${b} B`;
  if (b < 1048576) return `${(b / 1024).toFixed(1)} KB`;
  return `${(b / 1048576).toFixed(2)} MB`;
}

function errorText(err) {
  if (err && typeof err === "object" && "message" in err) return String(err.message);
  return String(err);
}

async function invoke(name, args) {
  let text;
  try {
    text = await window.webkit.messageHandlers.kernwell.postMessage({ cmd: name, args: args || {} });
  } catch (err) {
    throw errorText(err);
  }
  return JSON.parse(text);
}

function num(value) {
  return Number(value) || 0;
}

function stripTags(markup) {
  return String(markup).replace(/<[^>]*>/g, "");
}

function showToast(message, isError = false, folder = null) {
  const el = $("toast");
  el.className = isError ? "toast error" : "toast";
  const open = folder ? `<button type="button" class="toast-btn" data-act="open">${esc(t("openFolder"))}</button>` : "";
  el.innerHTML =
    `<span class="toast-msg">${esc(message)}</span>` +
    `<span class="toast-actions">${open}<button type="button" class="toast-btn" data-act="dismiss">✕</button></span>`;
  const openBtn = el.querySelector('[data-act="open"]');
  if (openBtn) openBtn.addEventListener("click", () => invoke("cmd_open_folder", { path: folder }).catch(() => {}));
  el.querySelector('[data-act="dismiss"]').addEventListener("click", () => el.classList.add("hidden"));
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.add("hidden"), TOAST_MS);
}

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

function corruptedPreview(report) {
  const broken = report.corrupted_fonts || [];
  if (broken.length === 0) return t("allHealthy");
  return broken
    .slice(0, 3)
    .map((f) => f.file_name)
    .join(", ");
}

function languagesPreview(report) {
  const langs = (report.language_breakdown || []).slice(0, 2).map((l) => `${l.language}/`);
  const fams = (report.family_breakdown || []).slice(0, 2).map((f) => `${f.family}/ (${num(f.count)})`);
  const parts = [langs.join(" · "), fams.join(" · ")].filter((p) => p !== "");
  return parts.length ? parts.join("  |  ") : EMPTY_LANG_PREVIEW;
}

function renderReport(report = state.report) {
  if (!report) return;
  const custom = report.scope === "custom";
  $("statTotal").textContent = String(num(report.total_fonts));
  $("statTotalLabel").textContent = t(custom ? "customFonts" : "osFonts");
  $("cntProtected").textContent = String(num(report.protected_count));
  $("cntExtractable").textContent = String(num(report.extractable_count));
  $("cntDuplicates").textContent = String(num(report.duplicate_extra_count));
  $("cntCorrupted").textContent = String(num(report.corrupted_count));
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

async function refreshDefaults() {
  const defaults = await invoke("cmd_get_defaults");
  state.defaults = defaults;
  if (!state.lastExportDir) state.lastExportDir = defaults.export_for_glyphdock;
  $("previewExtractPath").textContent = defaults.export_for_glyphdock;
  const undo = $("btnUndoLast");
  const snapshot = defaults.latest_snapshot;
  undo.disabled = !snapshot;
  undo.title = snapshot ? `Undo: ${snapshot.action_label}` : "No rollback snapshot yet";
}

async function runScan(folder) {
  if (state.scanning) return;
  state.scanning = true;
  const button = $("btnScanSystem");
  const label = $("btnScanSystemLabel");
  button.disabled = true;
  label.textContent = t("btnScanning");
  try {
    const report = await invoke("cmd_scan_fonts", { customDir: folder || null });
    state.report = report;
    renderReport(report);
  } catch (err) {
    showToast(errorText(err), true);
  } finally {
    state.scanning = false;
    button.disabled = false;
    label.textContent = t("btnScanSystem");
  }
}

function defaultsField(key) {
  return (state.defaults && state.defaults[key]) || "";
}

// The defaults refresh and the rescan of the scope on screen that follow every change to the fonts.
async function refreshAndRescan() {
  try {
    await refreshDefaults();
  } catch (err) {
    showToast(errorText(err), true);
  }
  const report = state.report;
  const folder = report && report.scope === "custom" ? (report.scanned_dirs || [])[0] : null;
  await runScan(folder || null);
}

function noteOf(result) {
  const notes = result.notes || [];
  return notes.length ? ` — ${notes[0]}` : "";
}

function openModal(title, subtitle, bodyHtml, footerHtml) {
  $("modalTitle").textContent = title;
  $("modalSubtitle").textContent = subtitle;
  $("modalBody").innerHTML = bodyHtml;
  $("modalFooter").innerHTML = footerHtml;
  $("modalBackdrop").classList.remove("hidden");
}

function closeModal() {
  $("modalBackdrop").classList.add("hidden");
}

// A late answer closes the modal only while it still shows the dialog that sent the command.
function closeDialogOf(confirmButton) {
  if (confirmButton.isConnected) closeModal();
}

function wireModalFrame() {
  const backdrop = $("modalBackdrop");
  $("btnCloseModal").addEventListener("click", closeModal);
  backdrop.addEventListener("click", (e) => {
    if (e.target === backdrop) closeModal();
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape") closeModal();
  });
}

function footerHtml(captionHtml, confirmLabel) {
  const confirm =
    confirmLabel === null
      ? ""
      : `<button type="button" id="mConfirm" class="btn-confirm">${esc(confirmLabel)}</button>`;
  const cancelLabel = confirmLabel === null ? t("close") : t("cancel");
  return (
    `<span class="foot-caption">${captionHtml}</span>` +
    `<span class="foot-actions"><button type="button" id="mCancel" class="btn-cancel">${esc(cancelLabel)}</button>${confirm}</span>`
  );
}

function wireCancel() {
  $("mCancel").addEventListener("click", closeModal);
}

function choiceCard(id, name, value, title, desc, checked, extraClass = "") {
  const classes = ["choice-card", extraClass, checked ? "selected" : ""].filter(Boolean).join(" ");
  return (
    `<label id="${id}" class="${classes}"><input type="radio" name="${name}" value="${value}"${checked ? " checked" : ""}>` +
    `<span class="choice-text"><span class="choice-title">${esc(title)}</span><span class="choice-desc">${esc(desc)}</span></span></label>`
  );
}

function pathField(wrapId, label, inputId, value, buttonId, placeholder = "") {
  const wrap = wrapId ? ` id="${wrapId}"` : "";
  const hint = placeholder ? ` placeholder="${esc(placeholder)}"` : "";
  return (
    `<div class="field"${wrap}><label class="field-label" for="${inputId}">${esc(label)}</label>` +
    `<div class="path-row"><input type="text" id="${inputId}" class="path-input" value="${esc(value)}"${hint} spellcheck="false">` +
    `<button type="button" id="${buttonId}" class="btn-cancel">${esc(t("browse"))}</button></div></div>`
  );
}

function checkedRadio(name) {
  const radio = document.querySelector(`#modalBody input[name="${name}"]:checked`);
  return radio ? radio.value : null;
}

// Moves the class `selected` to the card whose radio is checked.
function syncChoiceCards(name) {
  for (const radio of document.querySelectorAll(`#modalBody input[name="${name}"]`)) {
    radio.closest(".choice-card").classList.toggle("selected", radio.checked);
  }
}

function onRadioChange(name, handler) {
  for (const radio of document.querySelectorAll(`#modalBody input[name="${name}"]`)) {
    radio.addEventListener("change", () => {
      syncChoiceCards(name);
      if (handler) handler(radio.value);
    });
  }
}

// A row that can be selected is a label, so a click anywhere on it toggles its checkbox.
function reviewRow({
  checkboxClass = null,
  spacer = false,
  path,
  titleHtml,
  pathLine = path,
  pillText,
  pillClass,
  search = null,
}) {
  const key = search === null ? "" : ` data-search="${esc(search)}"`;
  const tag = checkboxClass ? "label" : "div";
  let left = "";
  if (checkboxClass) left = `<input type="checkbox" class="${checkboxClass}" value="${esc(path)}" checked>`;
  else if (spacer) left = `<span class="chk-space"></span>`;
  return (
    `<${tag} class="review-item"${key}>${left}<span class="ri-text"><span class="ri-title">${titleHtml}</span>` +
    `<span class="ri-path">${esc(pathLine)}</span></span>` +
    `<span class="review-pill ${pillClass}">${esc(pillText)}</span></${tag}>`
  );
}

function nameWithStyle(font) {
  return `${esc(font.family_name)} <span class="ri-muted">(${esc(font.subfamily_name)})</span>`;
}

function fileWithSize(font) {
  return `${esc(font.file_name)} <span class="ri-muted">• ${esc(fmtSize(font.size_bytes))}</span>`;
}

// WebKit takes seconds to lay out thousands of rows, so only the rows near the scrolled view are
// displayed; every row and its checkbox stays in the list, so All, None and the count see them all.
function windowRows(list) {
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

function wireFilter(inputId, rows) {
  $(inputId).addEventListener("input", (e) => rows.filter(e.target.value.trim().toLowerCase()));
}

function setAllChecks(listId, cls, checked) {
  for (const box of $(listId).querySelectorAll(`input.${cls}`)) box.checked = checked;
}

function checkedPaths(listId, cls) {
  return Array.from($(listId).querySelectorAll(`input.${cls}:checked`), (box) => box.value);
}

async function pickFolder(startFolder) {
  const request = { directory: true, defaultPath: startFolder ? startFolder : null, title: null };
  try {
    const handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers.kernwellDialog) throw "the folder dialog is not available";
    const answer = JSON.parse(await handlers.kernwellDialog.postMessage(request));
    if (typeof answer === "string" && answer) return answer;
    if (answer && typeof answer.path === "string" && answer.path) return answer.path;
    return null;
  } catch (err) {
    showToast(`Folder dialog error: ${errorText(err)}`, true);
    return null;
  }
}

function wireBrowse(buttonId, inputId, startFromField) {
  $(buttonId).addEventListener("click", async () => {
    const input = $(inputId);
    const folder = await pickFolder(startFromField ? input.value : null);
    if (folder) input.value = folder;
  });
}

function openWhitelistModal() {
  const report = state.report;
  if (!report) return;
  const locked = (report.fonts || []).filter((f) => f.protected);
  const rows = locked.map((f) =>
    reviewRow({
      path: f.path,
      titleHtml: nameWithStyle(f),
      pillText: `🔒 ${f.protection_reason || "OS Core"}`,
      pillClass: "pill-lock",
      search: [f.family_name, f.file_name, f.protection_reason || ""].join(" ").toLowerCase(),
    }),
  );
  const list = rows.length ? rows.join("") : `<div class="review-item">0</div>`;
  const body =
    `<div class="list-toolbar"><input type="search" id="wlSearch" class="search-input" placeholder="Filter..." spellcheck="false"></div>` +
    `<div id="wlList" class="review-list">${list}</div>`;
  const caption = `<span class="btn-sub">Locked by Kernwell's built-in OS &amp; Adobe whitelist: these fonts are never moved or deleted.</span>`;
  openModal(t("wlLocked", { n: locked.length }), t("heroSub"), body, footerHtml(caption, null));
  wireCancel();
  wireFilter("wlSearch", windowRows($("wlList")));
}

function extractRow(f) {
  return reviewRow({
    checkboxClass: "ex-chk",
    path: f.path,
    titleHtml: nameWithStyle(f),
    pathLine: `${f.path} • ${fmtSize(f.size_bytes)}`,
    pillText: `${f.primary_language} · ${f.canonical_family}`,
    pillClass: "pill-lang",
    search: [f.family_name, f.canonical_family, f.file_name, f.primary_language].join(" ").toLowerCase(),
  });
}

function extractOrgOptions() {
  const options = [
    ["language", `${t("orgByLang")} (Arabic/, Latin/, CJK/...)`],
    ["family", `${t("orgByFam")} (Arial/, Times/, Futura/, Cairo/...)`],
    ["language_family", `${t("orgByBoth")} (Arabic/Cairo/, Latin/Futura/...)`],
    ["flat", "Flat Folder (All fonts directly inside For_Glyphdock/)"],
  ];
  return options
    .map(([value, text], i) => `<option value="${value}"${i === 0 ? " selected" : ""}>${esc(text)}</option>`)
    .join("");
}

function openExtractModal() {
  const report = state.report;
  if (!report) return;
  const candidates = (report.fonts || []).filter((f) => !f.protected && !f.corrupted);
  if (candidates.length === 0) {
    showToast(stripTags(t("heroHealthClean")));
    return;
  }
  const body =
    pathField(
      null,
      "Destination Folder (For Glyphdock):",
      "exDest",
      state.lastExportDir || defaultsField("export_for_glyphdock"),
      "btnPickExDest",
    ) +
    `<div class="choice-grid">` +
    choiceCard(
      "exCardCopy",
      "exMode",
      "copy",
      "Safe Copy First (Keep OS Intact)",
      "Exports a clean Glyphdock folder while leaving OS fonts untouched until verified.",
      true,
    ) +
    choiceCard(
      "exCardMove",
      "exMode",
      "move",
      "Move & Clean OS (1-Click Undo Saved)",
      "Moves non-system fonts out of OS with full automatic rollback snapshot.",
      false,
    ) +
    `</div>` +
    `<div class="field"><label class="field-label" for="exOrgSelect">Folder Organization:</label>` +
    `<select id="exOrgSelect" class="path-input">${extractOrgOptions()}</select></div>` +
    `<div class="list-toolbar"><input type="search" id="exSearch" class="search-input" placeholder="Filter by family, filename, language..." spellcheck="false">` +
    `<span class="toolbar-btns"><button type="button" id="exAll" class="btn-cancel">${esc(t("all"))}</button>` +
    `<button type="button" id="exNone" class="btn-cancel">${esc(t("none"))}</button></span></div>` +
    `<div id="exList" class="review-list">${candidates.map(extractRow).join("")}</div>`;
  const caption = `<span id="exCountLbl" class="btn-sub">${candidates.length} selected</span>`;
  openModal(`${t("card1Title")} (${candidates.length})`, t("card1Desc"), body, footerHtml(caption, t("btnExtract")));
  wireCancel();
  wireFilter("exSearch", windowRows($("exList")));
  wireBrowse("btnPickExDest", "exDest", true);
  onRadioChange("exMode");
  const confirm = $("mConfirm");
  const recount = () => {
    const n = $("exList").querySelectorAll("input.ex-chk:checked").length;
    $("exCountLbl").textContent = `${n} selected`;
    confirm.disabled = n === 0;
  };
  $("exList").addEventListener("change", recount);
  $("exAll").addEventListener("click", () => {
    setAllChecks("exList", "ex-chk", true);
    recount();
  });
  $("exNone").addEventListener("click", () => {
    setAllChecks("exList", "ex-chk", false);
    recount();
  });
  confirm.addEventListener("click", () => confirmExtract(confirm));
}

async function confirmExtract(confirm) {
  const args = {
    paths: checkedPaths("exList", "ex-chk"),
    destinationDir: $("exDest").value.trim(),
    mode: checkedRadio("exMode"),
    organizeBy: $("exOrgSelect").value,
  };
  confirm.disabled = true;
  let result;
  try {
    result = await invoke("cmd_extract_unused", args);
  } catch (err) {
    showToast(errorText(err), true);
    confirm.disabled = false;
    return;
  }
  state.lastExportDir = result.destination_dir;
  closeDialogOf(confirm);
  await refreshAndRescan();
  showToast(
    `✓ Extracted ${num(result.processed_count)} fonts safely for Glyphdock!${noteOf(result)}`,
    false,
    result.destination_dir || null,
  );
}

function duplicateRow(group, item) {
  const base = { path: item.path, titleHtml: fileWithSize(item), spacer: true };
  if (item.path === group.master_path) return reviewRow({ ...base, pillText: "✓ KEEP MASTER", pillClass: "pill-keep" });
  if (item.protected) return reviewRow({ ...base, pillText: "🔒 OS Protected", pillClass: "pill-lock" });
  return reviewRow({ ...base, checkboxClass: "dup-chk", pillText: "DUPLICATE", pillClass: "pill-err" });
}

function openDuplicatesModal() {
  const report = state.report;
  if (!report) return;
  const groups = report.duplicate_groups || [];
  if (groups.length === 0) {
    showToast(t("noDups"));
    return;
  }
  const list = groups
    .map(
      (g) =>
        `<div class="dup-group-head"><span>${esc(g.display_name)}</span><span>${esc(g.reason)}</span></div>` +
        (g.items || []).map((item) => duplicateRow(g, item)).join(""),
    )
    .join("");
  openReviewedActionModal(
    "cmd_handle_duplicates",
    `${t("card2Title")} (${num(report.duplicate_extra_count)})`,
    t("card2Desc"),
    list,
    "dup-chk",
  );
}

function corruptedRow(f) {
  return reviewRow({
    checkboxClass: f.protected ? null : "cor-chk",
    spacer: true,
    path: f.path,
    titleHtml: fileWithSize(f),
    pillText: f.corruption_reason || "Corrupted Binary",
    pillClass: "pill-err",
  });
}

function openCorruptedModal() {
  const report = state.report;
  if (!report) return;
  const broken = report.corrupted_fonts || [];
  if (broken.length === 0) {
    showToast(t("allHealthy"));
    return;
  }
  openReviewedActionModal(
    "cmd_handle_corrupted",
    `${t("card3Title")} (${broken.length})`,
    t("card3Desc"),
    broken.map(corruptedRow).join(""),
    "cor-chk",
  );
}

function openReviewedActionModal(command, title, subtitle, listHtml, cls) {
  const body =
    `<div class="choice-grid">` +
    choiceCard(
      "rvCardArchive",
      "rvAction",
      "archive",
      `📦 ${t("optArchive")}`,
      "1-Click Undo snapshot saved automatically. Zero permanent loss.",
      true,
    ) +
    choiceCard(
      "rvCardRemove",
      "rvAction",
      "remove",
      `🗑 ${t("optRemove")}`,
      "Requires explicit approval checkbox below before unlocking.",
      false,
      "danger",
    ) +
    `</div>` +
    pathField("rvArchiveDirWrap", "Archive Folder:", "rvArchiveDir", defaultsField("archive_root"), "btnPickRvDir") +
    `<label id="rvDangerBox" class="danger-confirm-box hidden"><input type="checkbox" id="rvConfirmPerm">` +
    `<span>${esc(t("confirmPermLabel"))}</span></label>` +
    `<div class="list-toolbar"><span class="btn-sub">Review every checked file before confirming:</span>` +
    `<span class="toolbar-btns"><button type="button" id="rvAll" class="btn-cancel">${esc(t("all"))}</button>` +
    `<button type="button" id="rvNone" class="btn-cancel">${esc(t("none"))}</button></span></div>` +
    `<div id="rvList" class="review-list">${listHtml}</div>`;
  const caption = `<span id="rvCountLbl" class="btn-sub"></span>`;
  openModal(title, subtitle, body, footerHtml(caption, t("confirmArchiveBtn", { n: 0 })));
  wireCancel();
  windowRows($("rvList"));
  const confirm = $("mConfirm");
  const update = () => updateReviewedAction(cls, confirm);
  $("rvList").addEventListener("change", update);
  $("rvConfirmPerm").addEventListener("change", update);
  onRadioChange("rvAction", update);
  $("rvAll").addEventListener("click", () => {
    setAllChecks("rvList", cls, true);
    update();
  });
  $("rvNone").addEventListener("click", () => {
    setAllChecks("rvList", cls, false);
    update();
  });
  wireBrowse("btnPickRvDir", "rvArchiveDir", true);
  confirm.addEventListener("click", () => confirmReviewedAction(command, cls, confirm));
  update();
}

function updateReviewedAction(cls, confirm) {
  const n = $("rvList").querySelectorAll(`input.${cls}:checked`).length;
  const remove = checkedRadio("rvAction") === "remove";
  const approved = $("rvConfirmPerm").checked;
  $("rvCardArchive").classList.toggle("selected", !remove);
  $("rvCardRemove").classList.toggle("selected", remove);
  $("rvArchiveDirWrap").style.display = remove ? "none" : "";
  $("rvDangerBox").classList.toggle("hidden", !remove);
  confirm.classList.toggle("danger-btn", remove);
  confirm.textContent = remove ? t("confirmRemoveBtn", { n }) : t("confirmArchiveBtn", { n });
  confirm.disabled = n === 0 || (remove && !approved);
  $("rvCountLbl").textContent = `${n} selected`;
}

async function confirmReviewedAction(command, cls, confirm) {
  const args = {
    paths: checkedPaths("rvList", cls),
    action: checkedRadio("rvAction"),
    archiveDir: $("rvArchiveDir").value.trim(),
    confirmPermanent: $("rvConfirmPerm").checked,
  };
  confirm.disabled = true;
  let result;
  try {
    result = await invoke(command, args);
  } catch (err) {
    showToast(errorText(err), true);
    if (confirm.isConnected) updateReviewedAction(cls, confirm);
    return;
  }
  closeDialogOf(confirm);
  await refreshAndRescan();
  const n = num(result.processed_count);
  const message =
    args.action === "remove"
      ? `✓ Removed ${n} reviewed files.${noteOf(result)}`
      : `✓ Archived ${n} files safely (Undo available).${noteOf(result)}`;
  showToast(message, false, result.destination_dir || null);
}

function chipCount(entry) {
  return num(entry.non_protected_count) || num(entry.count);
}

function chipsHtml(entries, nameKey) {
  return entries.map((e) => `<span class="lang-chip">📁 ${esc(e[nameKey])}/ <b>${chipCount(e)}</b></span>`).join("");
}

const SORT_PREVIEW_LABELS = {
  family: "Top Detected Font Families Preview:",
  language_family: "Language → Family Folders Preview:",
  language: "Detected Language Folders Preview:",
};

function sortDestFor(org) {
  return defaultsField(org === "family" ? "sorted_by_family" : "sorted_by_language");
}

function openSortModal(org) {
  const report = state.report;
  const langChips = chipsHtml(report ? report.language_breakdown || [] : [], "language");
  const famChips = chipsHtml(report ? (report.family_breakdown || []).slice(0, 18) : [], "family");
  const scannedCount = report ? num(report.extractable_count) : 0;
  const openingChips = org === "family" ? famChips || langChips : langChips;
  const openingLabel = org === "family" ? SORT_PREVIEW_LABELS.family : SORT_PREVIEW_LABELS.language;
  const body =
    `<div class="choice-grid three">` +
    choiceCard("orgLangCard", "sortOrg", "language", t("orgByLang"), t("orgByLangDesc"), org === "language") +
    choiceCard("orgFamCard", "sortOrg", "family", t("orgByFam"), t("orgByFamDesc"), org === "family") +
    choiceCard(
      "orgBothCard",
      "sortOrg",
      "language_family",
      t("orgByBoth"),
      t("orgByBothDesc"),
      org === "language_family",
    ) +
    `</div><div class="choice-grid">` +
    choiceCard(
      "srcScannedCard",
      "sortSrc",
      "scanned",
      `Current Scanned Fonts (${scannedCount})`,
      "Sort non-system fonts from the active scan.",
      true,
    ) +
    choiceCard(
      "srcFolderCard",
      "sortSrc",
      "folder",
      "Pick Any Custom Font Folder",
      "Organize any messy Downloads or client font folder.",
      false,
    ) +
    `</div>` +
    pathField(
      "customSrcRow",
      "Source Folder:",
      "sortSourceFolder",
      "",
      "btnPickSortSrc",
      "Select folder with .ttf / .otf fonts...",
    ) +
    pathField(null, "Output Folder:", "sortDestDir", sortDestFor(org), "btnPickSortDest") +
    `<div class="choice-grid">` +
    choiceCard(
      "sortCopyCard",
      "sortMode",
      "copy",
      "Safe Copy (Keep Originals)",
      "Zero changes to original files.",
      true,
    ) +
    choiceCard(
      "sortMoveCard",
      "sortMode",
      "move",
      "Move Into Folders (With Undo)",
      "Saves automatic rollback snapshot.",
      false,
    ) +
    `</div>` +
    `<div class="field"><span id="previewChipsLabel" class="field-label">${esc(openingLabel)}</span>` +
    `<div id="sortPreviewChips" class="chip-row">${openingChips}</div></div>`;
  const caption = `<span class="btn-sub">Zero overwrites — duplicate filenames auto-numbered</span>`;
  openModal(t("sortModalTitle"), t("sortModalSub"), body, footerHtml(caption, t("confirmSortBtn")));
  $("customSrcRow").style.display = "none";
  wireCancel();
  onRadioChange("sortOrg", (value) => {
    $("sortDestDir").value = sortDestFor(value);
    $("previewChipsLabel").textContent = SORT_PREVIEW_LABELS[value];
    const chips = value === "family" ? famChips : langChips;
    $("sortPreviewChips").innerHTML = chips || `<span class="ri-muted">Run scan first</span>`;
  });
  onRadioChange("sortSrc", (value) => {
    $("customSrcRow").style.display = value === "folder" ? "" : "none";
  });
  onRadioChange("sortMode");
  wireBrowse("btnPickSortSrc", "sortSourceFolder", false);
  wireBrowse("btnPickSortDest", "sortDestDir", true);
  const confirm = $("mConfirm");
  confirm.addEventListener("click", () => confirmSort(confirm, report));
}

function sortablePaths(report) {
  return (report.fonts || []).filter((f) => !f.protected && !f.corrupted).map((f) => f.path);
}

async function confirmSort(confirm, report) {
  const kind = checkedRadio("sortSrc");
  const args = {
    paths: kind === "scanned" && report ? sortablePaths(report) : [],
    sourceFolder: kind === "folder" ? $("sortSourceFolder").value.trim() : null,
    destinationDir: $("sortDestDir").value.trim(),
    mode: checkedRadio("sortMode"),
    organizeBy: checkedRadio("sortOrg"),
  };
  if (kind === "folder" && !args.sourceFolder) {
    showToast("Please select a source folder first.", true);
    return;
  }
  confirm.disabled = true;
  let result;
  try {
    result = await invoke("cmd_sort_by_language", args);
  } catch (err) {
    showToast(errorText(err), true);
    confirm.disabled = false;
    return;
  }
  closeDialogOf(confirm);
  try {
    await refreshDefaults();
  } catch (err) {
    showToast(errorText(err), true);
  }
  showToast(
    `✓ Organized ${num(result.processed_count)} fonts cleanly (${args.organizeBy})!`,
    false,
    result.destination_dir || null,
  );
}

async function undoLast() {
  let result;
  try {
    result = await invoke("cmd_undo_last");
  } catch (err) {
    showToast(errorText(err), true);
    return;
  }
  await refreshAndRescan();
  showToast(`✓ Undo complete — restored ${num(result.processed_count)} files cleanly!`);
}

async function openInGlyphdock() {
  try {
    const message = await invoke("cmd_open_in_glyphdock", {
      exportPath: state.lastExportDir || defaultsField("export_for_glyphdock"),
    });
    showToast(String(message));
  } catch (err) {
    showToast(errorText(err), true);
  }
}

async function scanCustomFolder() {
  const folder = await pickFolder(null);
  if (folder) await runScan(folder);
}

function toggleTheme() {
  const root = document.documentElement;
  const next = root.getAttribute("data-theme") === "dark" ? "light" : "dark";
  root.setAttribute("data-theme", next);
  $("btnThemeToggle").textContent = next === "dark" ? "☀" : "☾";
}

function wireButtons() {
  const on = (id, handler) => $(id).addEventListener("click", handler);
  on("btnScanSystem", () => runScan(null));
  on("btnScanFolder", scanCustomFolder);
  on("btnViewWhitelist", openWhitelistModal);
  on("pillProtected", openWhitelistModal);
  on("btnOpenExtract", openExtractModal);
  on("pillExtractable", openExtractModal);
  on("btnOpenDuplicates", openDuplicatesModal);
  on("pillDuplicates", openDuplicatesModal);
  on("btnOpenCorrupted", openCorruptedModal);
  on("pillCorrupted", openCorruptedModal);
  on("btnOpenSortLang", () => openSortModal("language"));
  on("btnOpenSortFamily", () => openSortModal("family"));
  on("btnUndoLast", undoLast);
  on("btnOpenGlyphdock", openInGlyphdock);
}

async function start() {
  initLanguageSelect();
  wireModalFrame();
  $("btnThemeToggle").addEventListener("click", toggleTheme);
  wireButtons();
  applyTranslations();
  try {
    await refreshDefaults();
  } catch (err) {
    // Without defaults the dialogs start with empty folder fields; the system scan still runs.
    showToast(errorText(err), true);
  }
  await runScan(null);
}

document.addEventListener("DOMContentLoaded", start);
