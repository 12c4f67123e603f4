// The language table and the lookup of ui/i18n.js, read as the page reads them (no window needed).
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import vm from "node:vm";
import { VERSION, VERSION_PLACEHOLDER } from "./lib/version.mjs";

// The table as the build embeds it: the version placeholder replaced by the project's version.
const rawSource = readFileSync(fileURLToPath(new URL("../../ui/i18n.js", import.meta.url)), "utf8");
const source = rawSource.replaceAll(VERSION_PLACEHOLDER, VERSION);

// A fresh script context per call, with the page's `state` record, so a test may change the tables.
function loadI18n(lang = "en") {
  const context = vm.createContext({});
  vm.runInContext("var state = { lang: " + JSON.stringify(lang) + " };", context);
  return vm.runInContext(source + "\n;({ KERNWELL_LANGS, KERNWELL_I18N, t, state })", context);
}

// Copied into this realm, so that deepEqual compares values and not the other context's prototypes.
const { KERNWELL_LANGS, KERNWELL_I18N } = JSON.parse(JSON.stringify(loadI18n()));
const EN = KERNWELL_I18N.en;
const RTL = new Set(["ar", "fa", "ur"]);
const ARROW_KEYS = ["card1Title", "btnExtract", "btnOpenGlyphdock", "orgByBoth"];
const LATIN_NAMES = ["Kernwell", "Glyphdock", "Brisvane", "SHA-256", "OpenType/TrueType", "PostScript", "Adobe", "Windows", "macOS"];
const SAMPLE_WORDS = ["Arabic", "Latin", "CJK", "Japanese", "Chinese", "Cyrillic", "Arial", "Times", "Futura", "Cairo"];

// Keys of the progress bar, the keyed review-row texts, the lists' sort control and their selection counter,
// the corrupted fonts' grades, intact copies and the names of one file, the dialogs' choice-card descriptions,
// the archive folder's label and the duplicate groups' reasons.
const WINDOW_KEYS = [
  "progressWalking", "progressInspecting", "progressGrouping", "progressLoading", "progressLabel", "progressWorking", "scanCancelled",
  "reviewCaption", "pillKeepMaster", "pillOsProtected", "pillDuplicate",
  "sortBy", "sortReport", "sortName", "sortSize", "sortFolder", "selectedSize",
  "gradeUnusable", "gradeDamaged", "gradeAll", "gradeShow", "sortGrade", "intactCopy", "sameFileAs",
  "archiveCardDesc", "removeCardDesc", "archiveFolder", "copyCardDesc", "moveCardDesc", "sortScannedDesc",
  "sortFolderDesc", "sortCopyDesc", "sortMoveDesc", "reasonSha", "reasonName",
];

// Keys of hiding fonts from applications and showing them again.
const HIDE_KEYS = [
  "lblHidden", "hideTitle", "hideSub", "hiddenTitle", "hiddenSub", "hideScriptLabel", "hideFamilyLabel", "hideExtraCopies",
  "btnHide", "btnHideChecked", "confirmHideBtn", "confirmShowBtn", "hiddenDone", "shownDone", "nothingToHide",
  "visRejected", "visDotName", "visOutside", "visServed", "fcOnlyNote",
];

// Keys of the undo history.
const HISTORY_KEYS = ["btnHistory", "historyTitle", "historySub", "historyUndo", "historyEmpty"];

const placeholders = (text) => (text.match(/\{\w+\}/g) || []).sort();
const count = (text, piece) => text.split(piece).length - 1;
const sampleFolders = (text) => text.match(/[A-Z][A-Za-z]*\/(?:[A-Z][A-Za-z]*\/)*/g) || [];

describe("language table", () => {
  test("the status line takes its version from the build, in every language", () => {
    assert.equal(count(rawSource, `statusRight: "Kernwell v${VERSION_PLACEHOLDER} • `), KERNWELL_LANGS.length);
    assert.equal(count(rawSource, VERSION), 0);
  });

  test("fourteen languages in selector order, three right to left", () => {
    assert.deepEqual(
      KERNWELL_LANGS.map((row) => row.code),
      ["en", "ar", "fa", "ur", "hi", "it", "de", "fr", "es", "tr", "ru", "ja", "zh", "ko"],
    );
    assert.deepEqual(
      KERNWELL_LANGS.map((row) => row.label),
      ["English", "العربية", "فارسی", "اردو", "हिन्दी", "Italiano", "Deutsch", "Français", "Español", "Türkçe", "Русский", "日本語", "中文", "한국어"],
    );
    assert.deepEqual(KERNWELL_LANGS.filter((row) => row.rtl).map((row) => row.code), [...RTL]);
  });

  test("English has the 64 keys of the page and those of progress, review rows, list sorting, selection, hiding and history", () => {
    assert.equal(Object.keys(EN).length, 64 + WINDOW_KEYS.length + HIDE_KEYS.length + HISTORY_KEYS.length);
    for (const key of [...WINDOW_KEYS, ...HIDE_KEYS, ...HISTORY_KEYS]) assert.equal(typeof EN[key], "string", key);
    assert.deepEqual(placeholders(EN.progressInspecting), ["{N}", "{n}"]);
    assert.deepEqual(placeholders(EN.selectedSize), ["{n}", "{size}"]);
    assert.equal(EN.statusRight, `Kernwell v${VERSION} • Free by Brisvane`);
    assert.deepEqual(Object.keys(KERNWELL_I18N), KERNWELL_LANGS.map((row) => row.code));
  });
});

for (const { code } of KERNWELL_LANGS) {
  const dict = KERNWELL_I18N[code];
  describe(`texts of ${code}`, () => {
    test("exactly the English keys, each a non-empty text with the English placeholders", () => {
      assert.deepEqual(Object.keys(dict).sort(), Object.keys(EN).sort());
      for (const [key, english] of Object.entries(EN)) {
        assert.equal(typeof dict[key], "string", key);
        assert.notEqual(dict[key].trim(), "", key);
        assert.deepEqual(placeholders(dict[key]), placeholders(english), key);
      }
    });

    test("translated rather than copied from English", () => {
      if (code === "en") return;
      const copied = Object.keys(EN).filter((key) => dict[key] === EN[key]);
      assert.deepEqual(copied, []);
    });

    test("one span around the second part of both headlines, no markup elsewhere", () => {
      for (const key of ["heroHealthBloat", "heroHealthClean"]) {
        const text = dict[key];
        assert.equal(count(text, "<span>"), 1, key);
        assert.equal(count(text, "</span>"), 1, key);
        assert.equal(count(text, "<"), 2, key);
        assert.match(text, /^[^<]*\S[^<]*<span>[^<]*\S[^<]*<\/span>$/, key);
      }
      for (const [key, text] of Object.entries(dict)) {
        if (!key.startsWith("heroHealth")) assert.ok(!/[<>]/.test(text), key);
      }
    });

    test("status line starts with the check mark and keeps its bullets", () => {
      const text = dict.statusLeft;
      assert.ok(text.startsWith("✓ "), text);
      assert.equal(count(text, "•"), code === "en" || code === "ar" ? 4 : 3, text);
      for (const piece of text.split("•")) assert.notEqual(piece.trim(), "", text);
      assert.equal(count(dict.statusRight, "•"), 1);
    });

    test("arrows point along the reading direction", () => {
      const [arrow, wrong] = RTL.has(code) ? ["←", "→"] : ["→", "←"];
      for (const key of ARROW_KEYS) assert.equal(count(dict[key], arrow), 1, key);
      for (const [key, text] of Object.entries(dict)) {
        assert.ok(!text.includes(wrong), key);
        if (!ARROW_KEYS.includes(key)) assert.ok(!text.includes(arrow), key);
      }
    });

    test("product, technical and sample folder names stay in Latin letters", () => {
      for (const [key, english] of Object.entries(EN)) {
        for (const name of LATIN_NAMES) {
          if (english.includes(name)) assert.ok(dict[key].includes(name), `${key} lacks ${name}`);
        }
        for (const folder of sampleFolders(english)) {
          assert.ok(dict[key].includes(folder), `${key} lacks ${folder}`);
        }
      }
      for (const word of SAMPLE_WORDS.filter((w) => EN.card4Desc.includes(w))) {
        assert.ok(dict.card4Desc.includes(word), `card4Desc lacks ${word}`);
      }
      assert.ok(dict.statusRight.startsWith(`Kernwell v${VERSION} • `), dict.statusRight);
    });
  });
}

describe("lookup t", () => {
  test("placeholders are replaced everywhere, unknown names stay", () => {
    const { t } = loadI18n("en");
    const cases = [
      [["badgeDup", { n: 3, g: 2 }], "3 Extra (2 Groups)"],
      [["scannedIn", { s: "0.00", scope: "System Fonts" }], "Scanned in 0.00s • System Fonts"],
      [["badgeDup", { n: 3 }], "3 Extra ({g} Groups)"],
      [["badgeSafeMove", { n: 0 }], "0 Safe to Move"],
      [["badgeSafeMove", { n: "$& {n}" }], "$& {n} Safe to Move"],
      [["badgeSafeMove", { x: 1 }], "{n} Safe to Move"],
      [["cancel"], "Cancel"],
    ];
    for (const [args, expected] of cases) assert.equal(t(...args), expected, JSON.stringify(args));
  });

  test("the current language answers, with English and then the key as fallbacks", () => {
    const i18n = loadI18n("de");
    assert.equal(i18n.t("badgeDup", { n: 3, g: 2 }), "3 überzählig (2 Gruppen)");
    delete i18n.KERNWELL_I18N.de.cancel;
    assert.equal(i18n.t("cancel"), "Cancel");
    assert.equal(i18n.t("noSuchKey"), "noSuchKey");
    i18n.state.lang = "ar";
    assert.equal(i18n.t("card1Title"), KERNWELL_I18N.ar.card1Title);
  });

  test("a code the table does not list reads English", () => {
    for (const code of ["xx", "", "constructor", "toString", "EN"]) {
      const { t } = loadI18n(code);
      assert.equal(t("badgeDup", { n: 3, g: 2 }), "3 Extra (2 Groups)", code);
      assert.equal(t("card1Title"), "Extract Unused → Glyphdock", code);
    }
  });
});
