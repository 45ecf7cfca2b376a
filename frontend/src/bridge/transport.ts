// One bridge call on the wire:
//   POST /bridge/call  Content-Type: application/json, X-Quivlet-Token: <token>
//   body {"id": <method id>, "args": [...]}
//   200 {"result": value} → resolves with value (null for methods that only report errors)
//   200 {"error": "text"} → rejects with a BridgeError whose message is exactly the text
//   403                   → the token, Host or Origin was refused
import { methodId } from './fnv'
import { reportLink } from './link'
import { getToken } from './token'

export const CALL_PATH = '/bridge/call'
export const TOKEN_HEADER = 'X-Quivlet-Token'

export const MSG_FORBIDDEN =
  '后端拒绝了请求（403）：页面缺少有效的访问令牌，请使用程序输出的完整地址重新打开'
export const MSG_UNREACHABLE = '无法连接到后端'
export const MSG_BAD_ANSWER = '后端应答无法解析'

export class BridgeError extends Error {
  override readonly name = 'BridgeError'
  /** The method that failed. */
  readonly method: string
  /** The HTTP status when the failure was not the method's own error. */
  readonly status: number | undefined

  constructor(message: string, method: string, status?: number) {
    super(message)
    this.method = method
    this.status = status
  }
}

const ids = new Map<string, number>()

function idOf(name: string): number {
  let id = ids.get(name)
  if (id === undefined) {
    id = methodId(name)
    ids.set(name, id)
  }
  return id
}

export async function callMethod(name: string, args: readonly unknown[]): Promise<unknown> {
  let response: Response
  try {
    response = await fetch(CALL_PATH, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', [TOKEN_HEADER]: getToken() },
      body: JSON.stringify({ id: idOf(name), args }),
      cache: 'no-store',
    })
  } catch (err) {
    const detail = err instanceof Error && err.message ? `：${err.message}` : ''
    reportLink('lost')
    throw new BridgeError(MSG_UNREACHABLE + detail, name)
  }

  if (response.status === 403) {
    reportLink('forbidden')
    throw new BridgeError(MSG_FORBIDDEN, name, 403)
  }
  reportLink('ok')
  if (!response.ok) throw new BridgeError(`后端应答异常（HTTP ${response.status}）`, name, response.status)

  let answer: unknown
  try {
    answer = await response.json()
  } catch {
    throw new BridgeError(MSG_BAD_ANSWER, name, response.status)
  }
  if (answer !== null && typeof answer === 'object') {
    const body = answer as Record<string, unknown>
    if (typeof body.error === 'string') throw new BridgeError(body.error, name)
    if ('result' in body) return body.result
  }
  throw new BridgeError(MSG_BAD_ANSWER, name, response.status)
}
