import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { preventFileNavigation } from './drop'
import {
  dragFromTitleBar,
  openUrl,
  resetRevealForTests,
  showWhenFirstScreenDrawn,
  SHOW_FALLBACK_MS,
  windowRevealed,
} from './window'

let posted: string[]

function withShell() {
  window.webkit = { messageHandlers: { quivlet: { postMessage: (t: string) => void posted.push(t) } } }
}

beforeEach(() => {
  posted = []
  resetRevealForTests()
})

afterEach(() => {
  delete window.webkit
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('showing the window', () => {
  function frames() {
    const queue: FrameRequestCallback[] = []
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => queue.push(cb))
    return () => queue.splice(0).forEach((cb) => cb(0))
  }

  it('shows once, two frames after the first screen', () => {
    vi.useFakeTimers()
    withShell()
    const nextFrame = frames()
    showWhenFirstScreenDrawn()
    nextFrame()
    expect(posted).toEqual([])
    expect(windowRevealed.value).toBe(false) // changes before this are not animated
    nextFrame()
    expect(posted).toEqual(['show'])
    expect(windowRevealed.value).toBe(true)
    vi.advanceTimersByTime(SHOW_FALLBACK_MS * 2)
    showWhenFirstScreenDrawn()
    nextFrame()
    nextFrame()
    expect(posted).toEqual(['show'])
  })

  it('shows after 5 s when no frame is drawn, and not again when frames come late', () => {
    vi.useFakeTimers()
    withShell()
    const nextFrame = frames()
    showWhenFirstScreenDrawn()
    vi.advanceTimersByTime(SHOW_FALLBACK_MS - 1)
    expect(posted).toEqual([])
    vi.advanceTimersByTime(1)
    expect(posted).toEqual(['show'])
    nextFrame()
    nextFrame()
    expect(posted).toEqual(['show'])
  })

  it('does not wait for frames a hidden page never draws', () => {
    vi.useFakeTimers()
    withShell()
    frames()
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden')
    showWhenFirstScreenDrawn()
    vi.advanceTimersByTime(0)
    expect(posted).toEqual(['show'])
    visibility.mockRestore()
  })
})

describe('title bar drag', () => {
  function press(target: Element, button: number) {
    const event = new MouseEvent('mousedown', { button, bubbles: true, cancelable: true })
    target.addEventListener('mousedown', dragFromTitleBar as EventListener, { once: true })
    target.dispatchEvent(event)
    return event
  }

  it.each([
    ['the bar itself, primary button', '<header id="t"></header>', 0, ['drag']],
    ['the title text', '<header><h1 id="t">设置</h1></header>', 0, ['drag']],
    ['the secondary button', '<header id="t"></header>', 2, []],
    ['a window button', '<header><button id="t">x</button></header>', 0, []],
    ['an icon inside a window button', '<header><button><svg id="t"></svg></button></header>', 0, []],
    ['a link', '<header><a id="t" href="#/">x</a></header>', 0, []],
  ])('%s', (_, html, button, expected) => {
    withShell()
    document.body.innerHTML = html
    press(document.getElementById('t')!, button)
    expect(posted).toEqual(expected)
  })

  it('does nothing in a plain browser', () => {
    document.body.innerHTML = '<header id="t"></header>'
    expect(() => press(document.getElementById('t')!, 0)).not.toThrow()
  })
})

describe('opening addresses', () => {
  it('asks the shell in the program window', () => {
    withShell()
    const open = vi.spyOn(window, 'open').mockReturnValue(null)
    openUrl('https://example.invalid/reg?a=1')
    expect(posted).toEqual(['open-url:https://example.invalid/reg?a=1'])
    expect(open).not.toHaveBeenCalled()
  })

  it('opens a new tab in a plain browser', () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null)
    openUrl('https://example.invalid/reg')
    expect(open).toHaveBeenCalledWith('https://example.invalid/reg', '_blank', 'noopener')
  })
})

describe('dropped files', () => {
  it.each(['dragover', 'drop'])('%s never reaches the browser default', (type) => {
    const undo = preventFileNavigation(document)
    const event = new Event(type, { bubbles: true, cancelable: true })
    document.body.dispatchEvent(event)
    expect(event.defaultPrevented).toBe(true)
    undo()
  })
})
