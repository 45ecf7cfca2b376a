import type { Envelope } from '@/bridge/types/service'
// What a user action shows when it fails: the back end's message converted to the texts
// users read. Service errors carry "[HTTP <status>]"; other messages that mention http are
// connection failures; anything else is shown as it is.
const HTTP_TEXTS: Record<number, string> = {
  400: '请求参数错误',
  401: '请确保用户名和密码正确',
  403: '无权限访问',
  404: '请求的资源不存在',
  408: '请求超时',
  429: '请求过于频繁，请稍后再试',
  500: '服务器内部错误',
  502: '网关错误',
  503: '服务暂时不可用',
  504: '网关超时',
}

export const UNKNOWN_ERROR = '未知错误'
export const CONNECTION_ERROR = '连接错误'
export const ENVELOPE_FAILED = '服务端返回失败'

function messageOf(err: unknown): string {
  if (err === null || err === undefined) return ''
  if (typeof err === 'string') return err
  if (err instanceof Error) return err.message
  if (typeof err === 'object' && 'message' in err && typeof (err as { message: unknown }).message === 'string') {
    return (err as { message: string }).message
  }
  return String(err)
}

/** The text shown next to the control whose action failed. */
export function errorText(err: unknown): string {
  const msg = messageOf(err)
  if (msg === '') return UNKNOWN_ERROR
  const m = /\[HTTP\s*(\d{3})\]/.exec(msg)
  if (m) return HTTP_TEXTS[Number(m[1])] ?? CONNECTION_ERROR
  if (/http/i.test(msg)) return CONNECTION_ERROR
  return msg
}

/** A service answer envelope {"success", "data"}. */
export type { Envelope }

/** The envelope's data; an envelope whose success is not true is a failure. */
export function unwrapEnvelope<T>(env: Envelope<T> | null | undefined): T {
  if (!env || env.success !== true) throw new Error(ENVELOPE_FAILED)
  return env.data as T
}
