// The only way the interface reaches the back end: typed calls and event subscriptions.
//   import { api, on } from '@/bridge'
//   const text = await api.Greet('x')
//   const stop = on('a2s:result:' + id, (row) => …)
import { methodNames, type MethodArgs, type MethodName, type MethodResult } from './methods'
import { callMethod } from './transport'

export function call<N extends MethodName>(name: N, ...args: MethodArgs<N>): Promise<MethodResult<N>> {
  return callMethod(name, args) as Promise<MethodResult<N>>
}

export type Api = { readonly [N in MethodName]: (...args: MethodArgs<N>) => Promise<MethodResult<N>> }

export const api = Object.freeze(
  Object.fromEntries(methodNames.map((name) => [name, (...args: unknown[]) => callMethod(name, args)])),
) as Api

export { BridgeError } from './transport'
export { on, off, type KnownEvents, type NotificationPayload } from './events'
export { captureToken, getToken } from './token'
export { linkState, onLinkChange, type LinkState } from './link'
export { methodId } from './fnv'
export type { MethodName, MethodArgs, MethodResult } from './methods'
