import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { api, call } from './index'
import { methodId } from './fnv'
import { linkState, onLinkChange, resetLinkForTests } from './link'
import { resetTokenForTests, TOKEN_STORAGE_KEY } from './token'
import { BridgeError, MSG_BAD_ANSWER, MSG_FORBIDDEN, MSG_UNREACHABLE } from './transport'

function answer(status: number, body: string) {
  return vi.fn(async () => new Response(body, { status, headers: { 'Content-Type': 'application/json' } }))
}

beforeEach(() => {
  resetTokenForTests()
  sessionStorage.setItem(TOKEN_STORAGE_KEY, 'tok-123')
})

afterEach(() => {
  vi.unstubAllGlobals()
  sessionStorage.clear()
})

describe('bridge call', () => {
  it('posts the method id, the arguments and the token', async () => {
    const fetchMock = answer(200, '{"result":"Tovanel Quivlet Ready"}')
    vi.stubGlobal('fetch', fetchMock)

    await expect(api.Greet('访客')).resolves.toBe('Tovanel Quivlet Ready')

    expect(fetchMock).toHaveBeenCalledTimes(1)
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit]
    expect(url).toBe('/bridge/call')
    expect(init.method).toBe('POST')
    const headers = new Headers(init.headers)
    expect(headers.get('Content-Type')).toBe('application/json')
    expect(headers.get('X-Quivlet-Token')).toBe('tok-123')
    expect(JSON.parse(init.body as string)).toEqual({ id: methodId('Greet'), args: ['访客'] })
  })

  it.each([
    ['a text', '{"result":"ok"}', 'ok'],
    ['null for an error-only method', '{"result":null}', null],
    ['an object', '{"result":{"a":[1,2],"b":"二"}}', { a: [1, 2], b: '二' }],
    ['zero', '{"result":0}', 0],
  ])('resolves with the result: %s', async (_, body, expected) => {
    vi.stubGlobal('fetch', answer(200, body))
    await expect(call('Greet', 'x')).resolves.toEqual(expected)
  })

  it.each([
    ['the method error, exactly', 200, '{"error":"写回 addonlist.txt 失败：permission denied"}', '写回 addonlist.txt 失败：permission denied', undefined],
    ['an empty error text', 200, '{"error":""}', '', undefined],
    ['an error beside a result', 200, '{"error":"unknown method id 42","result":null}', 'unknown method id 42', undefined],
    ['a refused token', 403, 'bad token', MSG_FORBIDDEN, 403],
    ['another status', 502, 'Bad Gateway', '后端应答异常（HTTP 502）', 502],
    ['a body that is not JSON', 200, '<html>', MSG_BAD_ANSWER, 200],
    ['JSON without result or error', 200, '{}', MSG_BAD_ANSWER, 200],
    ['a JSON array', 200, '[1]', MSG_BAD_ANSWER, 200],
  ])('rejects with %s', async (_, status, body, message, code) => {
    vi.stubGlobal('fetch', answer(status, body))
    const err = await call('Greet', 'x').then(
      () => expect.unreachable('the call should fail'),
      (e: unknown) => e,
    )
    expect(err).toBeInstanceOf(BridgeError)
    expect(err).toBeInstanceOf(Error)
    expect((err as BridgeError).message).toBe(message)
    expect((err as BridgeError).method).toBe('Greet')
    expect((err as BridgeError).status).toBe(code)
  })

  it('rejects clearly when the back end cannot be reached', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))))
    await expect(call('Greet', 'x')).rejects.toThrow(`${MSG_UNREACHABLE}：Failed to fetch`)
  })

  it('sends an empty token when the page has none (the back end refuses it)', async () => {
    sessionStorage.clear()
    const fetchMock = answer(403, 'bad token')
    vi.stubGlobal('fetch', fetchMock)
    await expect(call('Greet', 'x')).rejects.toThrow(MSG_FORBIDDEN)
    const init = (fetchMock.mock.calls[0] as unknown as [string, RequestInit])[1]
    expect(new Headers(init.headers).get('X-Quivlet-Token')).toBe('')
  })
})

describe('link state', () => {
  beforeEach(() => resetLinkForTests())

  async function settle(fetchMock: ReturnType<typeof vi.fn>) {
    vi.stubGlobal('fetch', fetchMock)
    await call('Greet', 'x').catch(() => {})
  }
  const refused = vi.fn(async () => {
    throw new TypeError('Failed to fetch')
  })

  it.each([
    ['an answer keeps it ok', [answer(200, '{"result":1}')], 'ok'],
    ['a method error is still an answer', [answer(200, '{"error":"失败"}')], 'ok'],
    ['no answer at all: lost', [refused], 'lost'],
    ['lost, then the program answers again', [refused, answer(200, '{"result":1}')], 'ok'],
    ['refused: forbidden', [answer(403, 'forbidden')], 'forbidden'],
    ['forbidden stays for the page, whatever follows', [answer(403, 'x'), answer(200, '{"result":1}'), refused], 'forbidden'],
  ] as const)('%s', async (_, answers, expected) => {
    const seen: string[] = []
    onLinkChange((s) => seen.push(s))
    for (const a of answers) await settle(a as unknown as ReturnType<typeof vi.fn>)
    expect(linkState()).toBe(expected)
    expect(seen.at(-1) ?? 'ok').toBe(expected)
  })
})
