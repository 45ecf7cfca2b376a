// Start of the interface: the window is shown once the sign-in background has loaded or
// failed, or after 5 s; then the theme, the sign-in check, the custom background, the
// download store, the update check and whether the service serves sample data.
import { ref } from 'vue'
import type { Router } from 'vue-router'
import { routePackageDrops } from '@/features/tools/vpk-unpacker/drop'
import { showWhenFirstScreenDrawn, SHOW_FALLBACK_MS } from '@/runtime/window'
import { useBackgroundsStore } from '@/stores/backgrounds'
import { useDemoStore } from '@/stores/demo'
import { useDownloadsStore } from '@/stores/downloads'
import { useSessionStore } from '@/stores/session'
import { useThemeStore } from '@/stores/theme'
import { useUpdateStore } from '@/stores/update'
import { fetchSignInBackground, loadImage } from './deploy'
import { startShellServices } from './services'

/** The sign-in page's background address once it has loaded. */
export const signInBackground = ref('')

/** Resolves when the sign-in background loaded or failed, or after 5 s. */
export function loadSignInBackground(timeoutMs = SHOW_FALLBACK_MS): Promise<void> {
  const work = (async () => {
    const address = await fetchSignInBackground()
    if (address && (await loadImage(address, timeoutMs))) signInBackground.value = address
  })()
  return Promise.race([work, new Promise<void>((r) => setTimeout(r, timeoutMs))])
}

let signInBackgroundLoad: Promise<void> | null = null

/**
 * Starts loading the sign-in background, once: the page calls this as its very first step,
 * before the interface is built, so the record's round trip overlaps that work. Later calls
 * share the same load.
 */
export function beginSignInBackground(): Promise<void> {
  return (signInBackgroundLoad ??= loadSignInBackground())
}

export function startInterface(router: Router): void {
  void beginSignInBackground().then(() => showWhenFirstScreenDrawn())
  useThemeStore()
  startShellServices(router)
  // A VPK dropped on any page opens the VPK tool with it.
  routePackageDrops(router)
  void useSessionStore().verify()
  void useBackgroundsStore().loadCustom()
  void useDownloadsStore().start()
  void useUpdateStore().check()
  void useDemoStore().check()
}
