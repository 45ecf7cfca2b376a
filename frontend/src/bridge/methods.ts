// The bridge methods this interface calls, mirroring the back end's method table
// (src/app/methods.cpp). One line per method: its name, parameter list and result type.
// Methods that only report failure answer null: give them the result type `null`.

import type { NotificationPayload } from './events'
import type { TrayMenuState } from './tray'

declare const signature: unique symbol
/** Compile-time description of one method; the runtime value is an empty marker. */
export interface Signature<A extends unknown[], R> {
  readonly [signature]?: (...args: A) => R
}
const m = <A extends unknown[], R>(): Signature<A, R> => ({})

export const methods = {
  // Application core
  Greet: m<[name: string], string>(),

  // Tray, hide and restore, tray menu; desktop notification window
  CloseToTray: m<[], null>(),
  QuitApp: m<[], null>(),
  RefreshWindowShape: m<[], null>(),
  SyncTrayMenu: m<[state: TrayMenuState], null>(),
  PushDesktopNotification: m<[payload: Partial<NotificationPayload> & { title: string }], null>(),
  DesktopNotificationReady: m<[], NotificationPayload[]>(),
  ResizeDesktopNotification: m<[height: number], null>(),
  HideDesktopNotification: m<[], null>(),
  OpenNotificationTarget: m<[target: string], null>(),
  NotifyDesktopNotificationDismissed: m<[id: string], null>(),
}

export type Methods = typeof methods
export type MethodName = keyof Methods
export type MethodArgs<N extends MethodName> = Methods[N] extends Signature<infer A, unknown> ? A : never
export type MethodResult<N extends MethodName> = Methods[N] extends Signature<never, infer R> ? R : never

export const methodNames = Object.keys(methods) as MethodName[]
