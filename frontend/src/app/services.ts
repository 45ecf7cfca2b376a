// The services that run whatever page is shown: tray menu sync and tray actions, the close
// request, notification targets, the window shape after resizes, the download watcher with
// automatic installation, the friend watcher and the map catalogue preload.
import { watch } from 'vue'
import type { Router } from 'vue-router'
import { api, on } from '@/bridge'
import { useCloseFlowStore } from '@/stores/closeFlow'
import { useChromeStore } from '@/stores/chrome'
import { useDownloadsStore } from '@/stores/downloads'
import { useMapsStore } from '@/stores/maps'
import { useNotificationsStore } from '@/stores/notifications'
import { useSessionStore } from '@/stores/session'
import { createAutoInstaller } from '@/features/downloads/autoInstall'
import { watchDownloads, type DownloadTask } from '@/features/downloads/downloads'
import { FRIEND_POLL_MS, friendStep, type SteamFriend } from '@/features/friends/friends'
import { launchGame } from '@/features/launcher/launch'
import { buildTrayItems, buildTrayState, coalescedSender, resolveTrayTheme, trayAction } from './tray'

export const RESHAPE_DELAY_MS = 100

/** Starts the services; the returned function stops them all (tests, page teardown). */
export function startShellServices(router: Router): () => void {
  const stops: Array<() => void> = []
  const session = useSessionStore()
  const notices = useNotificationsStore()
  const downloads = useDownloadsStore()
  const closeFlow = useCloseFlowStore()
  const maps = useMapsStore()

  // --- Tray menu --------------------------------------------------------------------------
  let trayReady = false
  const sendTray = coalescedSender(() =>
    api.SyncTrayMenu(buildTrayState(session.signedIn, session.ready, router.currentRoute.value.fullPath, resolveTrayTheme())),
  )
  const syncTray = () => {
    if (trayReady) void sendTray()
  }
  stops.push(on('window:tray-ready', () => {
    trayReady = true
    syncTray()
  }))
  stops.push(watch(() => [router.currentRoute.value.fullPath, session.signedIn, session.ready], syncTray))
  const themeObserver = new MutationObserver(syncTray)
  themeObserver.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme', 'style', 'class'] })
  stops.push(() => themeObserver.disconnect())

  stops.push(on<string>('window:tray-action', (id) => {
    const act = trayAction(String(id ?? ''), buildTrayItems(session.signedIn, router.currentRoute.value.fullPath))
    if (!act) return
    if ('launch' in act) {
      launchGame().catch((err) => console.warn('[tray] launch failed', err))
    } else {
      void router.push(act.route)
    }
  }))

  // --- Close, notification targets, window shape -------------------------------------------
  stops.push(on('window:request-close', () => void closeFlow.requestClose()))

  stops.push(on<{ target?: unknown }>('notification:navigate', (v) => {
    if (typeof v?.target === 'string') openTarget(router, v.target)
  }))
  stops.push(on<{ id?: unknown }>('notification:dismissed', (v) => {
    if (typeof v?.id === 'string' && v.id) notices.markRead(v.id)
  }))

  let reshape: ReturnType<typeof setTimeout> | null = null
  const onResize = () => {
    if (reshape !== null) clearTimeout(reshape)
    reshape = setTimeout(() => {
      reshape = null
      api.RefreshWindowShape().catch(() => {})
    }, RESHAPE_DELAY_MS)
  }
  window.addEventListener('resize', onResize)
  stops.push(() => {
    window.removeEventListener('resize', onResize)
    if (reshape !== null) clearTimeout(reshape)
  })

  // --- Downloads ----------------------------------------------------------------------------
  const watchState = { lastAddedToast: -Infinity }
  let previous: DownloadTask[] | null = null
  const installer = createAutoInstaller((n) => notices.notify(n))
  stops.push(watch(
    () => downloads.tasks,
    (tasks) => {
      for (const n of watchDownloads(previous, tasks, watchState, Date.now())) {
        const { quiet, ...input } = n
        notices.notify({ ...input, source: 'downloads' }, { quiet })
      }
      previous = tasks
      installer.onTasks(tasks).catch((err) => console.warn('[downloads] automatic installation failed', err))
    },
  ))

  // --- Signed in or guest: map catalogue, friend watcher --------------------------------------
  let friendTimer: ReturnType<typeof setInterval> | null = null
  let friends: Map<string, SteamFriend> | null = null
  const pollFriends = async () => {
    if (!session.signedIn) return
    try {
      const step = friendStep(friends, await api.GetFriends('all', true))
      if (step.action === 'reset') friends = null
      else if (step.action === 'prime') friends = step.friends
      else if (step.action === 'notify') {
        friends = step.friends
        for (const n of step.notices) notices.notify({ ...n, source: 'friends', actionTarget: 'friends' })
      }
    } catch (err) {
      console.warn('[friends] poll failed', err)
    }
  }
  const stopFriends = () => {
    if (friendTimer !== null) clearInterval(friendTimer)
    friendTimer = null
    friends = null
  }
  stops.push(stopFriends)
  stops.push(watch(
    () => [session.ready, session.signedIn] as const,
    ([ready, signedIn], old) => {
      if (ready && !old?.[0]) maps.preload().catch(() => {})
      if (signedIn && friendTimer === null) {
        friends = null
        void pollFriends()
        friendTimer = setInterval(pollFriends, FRIEND_POLL_MS)
      } else if (!signedIn && friendTimer !== null) {
        stopFriends()
      }
    },
    { immediate: true },
  ))

  return () => {
    for (const stop of stops.splice(0)) stop()
  }

}

/**
 * Where a notification leads: the friends page (reloaded when open), downloads, the
 * download folder, or any route of the interface given as its path.
 */
export function openTarget(router: Router, target: string): void {
  const chrome = useChromeStore()
  if (target === 'friends') {
    if (router.currentRoute.value.path === '/friends') chrome.reloadPage()
    else void router.push('/friends')
  } else if (target === 'downloads') {
    void router.push('/downloads')
  } else if (target === 'downloads-dir') {
    api.OpenDownloadDir().catch((err) => console.warn('[notify] opening the download folder failed', err))
  } else if (target.startsWith('/')) {
    void router.push(target)
  }
}
