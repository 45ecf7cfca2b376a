// Packages dropped on the window while another page is shown: the VPK tool opens and shows
// them. The start-up wiring calls routePackageDrops(router) once.
import type { Router } from 'vue-router'
import { on } from '@/bridge'
import { isPackagePath } from './vpk'

export const VPK_TOOL_PATH = '/tools/vpk-unpacker'

const pending: string[] = []

/** The packages dropped before the tool was shown (each handed out once). */
export function takePendingPackages(): string[] {
  return pending.splice(0)
}

export function routePackageDrops(router: Router): () => void {
  return on('window:file-drop', (p) => {
    const vpks = (p?.files ?? []).filter(isPackagePath)
    // On the tool itself its own listener opens them.
    if (vpks.length === 0 || router.currentRoute.value.path === VPK_TOOL_PATH) return
    pending.push(...vpks)
    void router.push(VPK_TOOL_PATH)
  })
}
