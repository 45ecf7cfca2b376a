// The per-run access token. The program opens the page at http://127.0.0.1:<port>/?token=…;
// the page takes the token out of the address at start (so it is not left in the visible
// address, the history or a copied link), keeps it in session storage under "ovnq_token" so
// reloads and hash navigation keep working, and sends it with every bridge request.
export const TOKEN_STORAGE_KEY = 'ovnq_token'

export interface TokenEnvironment {
  location: { readonly href: string }
  history: { readonly state: unknown; replaceState(data: unknown, unused: string, url?: string): void }
  storage: Pick<Storage, 'getItem' | 'setItem'> | null
}

let current: string | null = null

function browserEnvironment(): TokenEnvironment {
  let storage: TokenEnvironment['storage'] = null
  try {
    storage = window.sessionStorage
  } catch {
    // Storage can be refused (privacy settings); the token then lives for this page only.
  }
  return { location: window.location, history: window.history, storage }
}

function readStored(storage: TokenEnvironment['storage']): string {
  try {
    return storage?.getItem(TOKEN_STORAGE_KEY) ?? ''
  } catch {
    return ''
  }
}

/**
 * Takes the token from the address (removing it there, keeping every other query key
 * and the hash route), else from session storage. A token in the address wins over a
 * stored one: a restarted program opens the page with its new token.
 */
export function captureToken(env: TokenEnvironment = browserEnvironment()): string {
  const url = new URL(env.location.href)
  const fromAddress = url.searchParams.get('token')
  if (fromAddress !== null) {
    url.searchParams.delete('token')
    env.history.replaceState(env.history.state, '', url.pathname + url.search + url.hash)
  }
  if (fromAddress) {
    try {
      env.storage?.setItem(TOKEN_STORAGE_KEY, fromAddress)
    } catch {
      // Kept in memory below.
    }
    current = fromAddress
  } else {
    current = readStored(env.storage)
  }
  return current
}

/** The token of this page; empty when the page was opened without one. */
export function getToken(): string {
  if (current === null) current = readStored(browserEnvironment().storage)
  return current
}

/** Forgets the remembered token (tests). */
export function resetTokenForTests(): void {
  current = null
}
