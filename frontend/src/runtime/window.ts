// Window operations. Inside the program's own window the page talks to the GTK shell
// through the script message handler "quivlet"; in a plain browser (headless mode) there
// is no window to move or hide, and addresses open in a new tab.
import { ref } from 'vue'

interface MessageHandler {
  postMessage(text: string): void
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quivlet?: MessageHandler } }
  }
}

function handler(): MessageHandler | undefined {
  return window.webkit?.messageHandlers?.quivlet
}

export function isNativeWindow(): boolean {
  return handler() !== undefined
}

/** Sends one message to the shell; false when there is no shell (plain browser). */
function post(text: string): boolean {
  const h = handler()
  if (!h) return false
  try {
    h.postMessage(text)
    return true
  } catch (err) {
    console.error(`[window] "${text.split(':', 1)[0]}" failed`, err)
    return false
  }
}

export function showWindow(): void {
  post('show')
}

export function hideWindow(): void {
  post('hide')
}

export function minimiseWindow(): void {
  post('minimise')
}

export function quitApp(): void {
  post('quit')
}

/** Starts moving the window with the mouse button that is down. */
export function startWindowDrag(): void {
  post('drag')
}

/** Opens an address in the system browser (a new tab in a plain browser). */
export function openUrl(address: string): void {
  if (!post('open-url:' + address)) window.open(address, '_blank', 'noopener')
}

/**
 * Title-bar mouse down: a press of the primary button on the drag area (not on one of its
 * controls) moves the window.
 */
export function dragFromTitleBar(event: MouseEvent): void {
  if (event.button !== 0) return
  const target = event.target
  if (target instanceof Element && target.closest('button, a, input, select, textarea, [data-no-drag]')) return
  event.preventDefault()
  startWindowDrag()
}

export const SHOW_FALLBACK_MS = 5000

let revealed = false

/**
 * True once the page has asked for the window to be shown. Until then nothing is on screen,
 * so changes need no transition: the first screen the user sees is the settled one.
 */
export const windowRevealed = ref(false)

function revealOnce(): void {
  if (revealed) return
  revealed = true
  windowRevealed.value = true
  showWindow()
}

/**
 * The window starts hidden; call this right after the first screen is mounted. It is shown
 * once that screen has been drawn (two animation frames later) or after 5 s at the latest,
 * whichever comes first, and only once. A hidden web view may not run animation frames at
 * all, so a page that reports itself hidden is shown as soon as the current task ends.
 */
export function showWhenFirstScreenDrawn(fallbackMs = SHOW_FALLBACK_MS): void {
  if (revealed) return
  const timer = setTimeout(revealOnce, fallbackMs)
  const done = () => {
    clearTimeout(timer)
    revealOnce()
  }
  if (document.visibilityState === 'hidden') {
    setTimeout(done, 0)
    return
  }
  requestAnimationFrame(() => requestAnimationFrame(done))
}

/** Forgets that the window was shown (tests). */
export function resetRevealForTests(): void {
  revealed = false
  windowRevealed.value = false
}
