import { describe, expect, it } from 'vitest'
import { renderDescription, safeHref } from './bbcode'

const render = (s: string) => renderDescription(s, (src) => '/img?u=' + encodeURIComponent(src))

describe('workshop descriptions become safe HTML', () => {
  it.each([
    ['bold, italic, underline, strike', '[b]a[/b][i]b[/i][u]c[/u][strike]d[/strike]', '<span style="font-weight: bold;">a</span><span style="font-style: italic;">b</span><span style="text-decoration: underline;">c</span><s>d</s>'],
    ['unknown tags stay as text', '[standin:http-500] a [foo=1]b[/foo] [p]c[/p]', '[standin:http-500] a [foo=1]b[/foo] [p]c[/p]'],
    ['tags in any case', '[B]x[/B]', '<span style="font-weight: bold;">x</span>'],
    ['headings', '[h1]T[/h1]\nnext', '<h3>T</h3>next'],
    ['nested quotes with authors', '[quote=Bob][quote]in[/quote]out[/quote]', '<blockquote><div class="bb-quote-author">Bob 写道：</div><blockquote>in</blockquote>out</blockquote>'],
    ['spoiler', '[spoiler]boo[/spoiler]', '<span class="bb-spoiler" tabindex="0" title="剧透：悬停或聚焦查看">boo</span>'],
    ['noparse keeps tags as text', '[noparse][b]x[/b][/noparse]', '<span>[b]x[/b]</span>'],
    ['bullet list', '[list]\n[*]a\n[*]b\n[/list]', '<ul><li>a\n</li><li>b\n</li></ul>'],
    ['numbered list', '[olist][*]a[*]b[/olist]', '<ol><li>a</li><li>b</li></ol>'],
    ['link with address', '[url=https://example.com/a?b=1&c=2]go[/url]', '<a href="https://example.com/a?b=1&amp;c=2" rel="noopener noreferrer">go</a>'],
    ['link without scheme', '[url]www.example.com/x[/url]', '<a href="https://www.example.com/x" rel="noopener noreferrer">www.example.com/x</a>'],
    ['table', '[table]\n[tr][th]h[/th][/tr]\n[tr][td]1[/td][/tr]\n[/table]', '<table><tbody><tr><th>h</th></tr><tr><td>1</td></tr></tbody></table>'],
    ['picture through the image route', '[img]http://127.0.0.1/p.png[/img]', '<img src="/img?u=http%3A%2F%2F127.0.0.1%2Fp.png" alt="" loading="lazy">'],
  ])('%s', (_n, src, want) => expect(render(src)).toBe(want))

  it('html written as text is shown as text', () => {
    const box = document.createElement('div')
    box.innerHTML = render('<b>a</b> < b & "c"')
    expect(box.children.length).toBe(0)
    expect(box.textContent).toBe('<b>a</b> < b & "c"')
  })

  it.each([
    ['javascript link', '[url=javascript:alert(1)]x[/url]'],
    ['javascript link as content', '[url]javascript:alert(1)[/url]'],
    ['data link', '[url=data:text/html,<script>alert(1)</script>]x[/url]'],
    ['picture with an event attribute', '[img onerror=alert(1)]http://127.0.0.1/a.png[/img]'],
    ['picture of a script address', '[img]javascript:alert(1)[/img]'],
    ['raw script', '<script>alert(1)</script>'],
    ['raw event attribute', '<img src=x onerror=alert(1)>'],
    ['style that loads', '[color=red;background:url(http://127.0.0.1/t)]x[/color]'],
    ['quote author breaking out', '[quote="><script>alert(1)</script>]x[/quote]'],
  ])('hostile: %s', (_n, src) => {
    const html = render(src)
    const box = document.createElement('div')
    box.innerHTML = html
    expect(box.querySelector('script, iframe, object, embed')).toBeNull()
    for (const el of box.querySelectorAll('*')) {
      for (const a of el.attributes) {
        expect(a.name.startsWith('on'), `${a.name} in ${html}`).toBe(false)
        expect(/javascript:|data:/i.test(a.value), `${a.name}=${a.value}`).toBe(false)
        if (a.name === 'style') expect(a.value).not.toMatch(/url\(/)
      }
    }
  })

  it.each([
    ['https://a.b/c', 'https://a.b/c'],
    ['HTTP://A.B', 'HTTP://A.B'],
    ['//a.b/c', 'https://a.b/c'],
    ['steamcommunity.com/id/x', 'https://steamcommunity.com/id/x'],
    ['example.com:8080/x', 'https://example.com:8080/x'],
    ['javascript:alert(1)', ''],
    ['file:///etc/passwd', ''],
    ['just words', ''],
    ['', ''],
  ])('link %j → %j', (raw, want) => expect(safeHref(raw)).toBe(want))
})
