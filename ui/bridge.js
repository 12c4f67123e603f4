// The one way the page calls the back end: a named command with JSON arguments, answered with JSON.

let currentReportId = null;

function errorText(err) {
  if (err && typeof err === "object" && "message" in err) return String(err.message);
  return String(err);
}

// Posts one call; resolves with the answer's JSON text, rejects with the back end's plain text.
export async function post(name, args, options = {}) {
  try {
    return await window.webkit.messageHandlers.kernwell.postMessage({ cmd: name, args: args || {}, ...options });
  } catch (err) {
    throw errorText(err);
  }
}

// Rejects with the back end's plain text, which the page shows unchanged.
export async function invoke(name, args) {
  return JSON.parse(await post(name, args));
}

// The report whose fonts previews show: set by the report loader when a report has arrived whole.
export function setCurrentReport(reportId) {
  currentReportId = reportId;
}

// The address of the font file of fonts[index] of the current report; null before the first report. The shell
// answers only for the report it delivered last, so an address of an older report fails to load.
export function previewUrl(index) {
  if (currentReportId === null || !Number.isInteger(index) || index < 0) return null;
  return `/preview/${currentReportId}/${index}`;
}
