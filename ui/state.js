// The page's one state record: the last answers of the back end and the open dialog's list state.
export const state = {
  lang: storedLanguage(),
  defaults: null,
  report: null,
  // The report whose figures are on screen: the last report, or one whose fonts are still arriving.
  shownReport: null,
  // While a report's fonts arrive, a promise of whether they all came (then it is the last report).
  arrival: null,
  scanning: false,
  lastExportDir: null,
  // The open dialog's windowed lists by element id: their checked entries, filter and sort order.
  lists: {},
  // The last progress the shell reported for the running command, or null.
  progress: null,
};

// i18n.js is a classic script (the table test runs it without a page) and reads the language here.
globalThis.state = state;

function storedLanguage() {
  try {
    return localStorage.getItem("kernwell_lang") || "en";
  } catch (e) {
    // Storage can be refused by the web view; the page still works in English.
    return "en";
  }
}
