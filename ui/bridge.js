// The one way the page calls the back end: a named command with JSON arguments, answered with JSON.

function errorText(err) {
  if (err && typeof err === "object" && "message" in err) return String(err.message);
  return String(err);
}

// Rejects with the back end's plain text, which the page shows unchanged.
export async function invoke(name, args) {
  let text;
  try {
    text = await window.webkit.messageHandlers.kernwell.postMessage({ cmd: name, args: args || {} });
  } catch (err) {
    throw errorText(err);
  }
  return JSON.parse(text);
}
