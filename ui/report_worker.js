// Fetches one part of a scan report from the app's scheme and unpacks it, off the page's thread: the shell
// sends each part gzip-compressed, and unpacking a large report took the page's thread longer than parsing it.
// Asked {serial, url}; answers {serial, text}, or {serial, status} when the shell refused the address.
self.onmessage = async (event) => {
  const { serial, url } = event.data;
  try {
    const response = await fetch(url, { cache: "no-store" });
    if (!response.ok) {
      self.postMessage({ serial, status: response.status });
      return;
    }
    const text = await new Response(response.body.pipeThrough(new DecompressionStream("gzip"))).text();
    self.postMessage({ serial, text });
  } catch (err) {
    self.postMessage({ serial, status: 0 });
  }
};
