// The back end answers "/img-stream-base.js" itself (it sets the image stream endpoint
// and its token for this run), so it must stay a plain, unbundled, render-blocking
// script that runs before the application module. Vite leaves classic scripts alone but
// warns about them; this plugin writes the tag into the finished page instead, placed in
// front of the first script so it always runs first.
import type { Plugin } from 'vite'

export const IMG_STREAM_BOOTSTRAP = '/img-stream-base.js'
const TAG = `<script src="${IMG_STREAM_BOOTSTRAP}"></script>`

export function injectBootstrap(html: string): string {
  if (html.includes(`src="${IMG_STREAM_BOOTSTRAP}"`)) return html
  const firstScript = html.search(/<script[\s>]/i)
  if (firstScript >= 0) return html.slice(0, firstScript) + TAG + '\n    ' + html.slice(firstScript)
  const headEnd = html.search(/<\/head>/i)
  if (headEnd < 0) throw new Error(`page has no <head> to receive ${IMG_STREAM_BOOTSTRAP}`)
  return html.slice(0, headEnd) + TAG + '\n  ' + html.slice(headEnd)
}

export function imgStreamBootstrap(): Plugin {
  return {
    name: 'quivlet-img-stream-bootstrap',
    transformIndexHtml: { order: 'post', handler: injectBootstrap },
  }
}
