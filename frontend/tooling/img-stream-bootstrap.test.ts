// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { injectBootstrap } from './img-stream-bootstrap'

const TAG = '<script src="/img-stream-base.js"></script>'

describe('image stream bootstrap tag', () => {
  it('goes in front of the first script, so it runs before the application', () => {
    const html =
      '<html><head><title>t</title><script type="module" src="/assets/index-x.js"></script></head><body></body></html>'
    const out = injectBootstrap(html)
    expect(out.indexOf(TAG)).toBeGreaterThan(0)
    expect(out.indexOf(TAG)).toBeLessThan(out.indexOf('/assets/index-x.js'))
    expect(out.indexOf(TAG)).toBeGreaterThan(out.indexOf('<title>'))
  })

  it('goes at the end of the head when the page has no script', () => {
    const out = injectBootstrap('<html><head><title>t</title></head><body></body></html>')
    expect(out).toMatch(/<title>t<\/title>\s*<script src="\/img-stream-base.js"><\/script>\s*<\/head>/)
  })

  it('is added once', () => {
    const once = injectBootstrap('<head><script type="module" src="/a.js"></script></head>')
    expect(injectBootstrap(once)).toBe(once)
    expect(once.split(TAG)).toHaveLength(2)
  })

  it('refuses a page without a head', () => {
    expect(() => injectBootstrap('<body></body>')).toThrow(/no <head>/)
  })
})
