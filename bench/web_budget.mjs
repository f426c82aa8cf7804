// The web page's budget: the most that the files it loads may come to
// together, each compressed by gzip -9. The bench holds the page to it as
// a server sends it (web_bench.mjs), and the web zip's build as the zip
// holds it (scripts/check-web-bytes.mjs).
export const PageBytesBudget = 100_000;
