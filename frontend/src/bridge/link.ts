// Whether the page can reach the program: "ok", "forbidden" (the program refuses this page:
// no valid token, e.g. an address without it or from an earlier run) or "lost" (nothing
// answers: the program quit). Calls and the event stream report what they see.
export type LinkState = 'ok' | 'forbidden' | 'lost'

let state: LinkState = 'ok'
const listeners = new Set<(s: LinkState) => void>()

export function linkState(): LinkState {
  return state
}

/** A refusal is final for this page: a later answer cannot lift it (the token stays wrong). */
export function reportLink(next: LinkState): void {
  if (next === state || state === 'forbidden') return
  state = next
  for (const l of listeners) l(next)
}

export function onLinkChange(listener: (s: LinkState) => void): () => void {
  listeners.add(listener)
  return () => listeners.delete(listener)
}

export function resetLinkForTests(): void {
  state = 'ok'
  listeners.clear()
}
