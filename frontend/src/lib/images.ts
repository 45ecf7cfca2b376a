// Remote image addresses: through an image accelerator (its "url" query key), then through
// the program's loopback stream endpoint, whose address (with its token) the plain script
// "/img-stream-base.js" leaves in window.__OVNQ_IMG_STREAM_BASE__.
import type { ImageRoute } from './storage'

declare global {
  interface Window {
    __OVNQ_IMG_STREAM_BASE__?: string
    /** Deployment values the back end may hand to the page: the three accelerator hosts. */
    __OVNQ_IMAGE_HOSTS__?: string[]
  }
}

const ROUTE_INDEX: Record<Exclude<ImageRoute, 'steam'>, number> = { cf: 0, la: 1, la2: 2 }

export interface ImageEnv {

  /** The stream endpoint with its token, or empty when the proxy is not running. */
  streamBase: string
  /** The accelerator host names in route order (cf, la, la2). */
  hosts: readonly string[]
}

export function pageImageEnv(): ImageEnv {
  return {
    streamBase: typeof window.__OVNQ_IMG_STREAM_BASE__ === 'string' ? window.__OVNQ_IMG_STREAM_BASE__ : '',
    hosts: Array.isArray(window.__OVNQ_IMAGE_HOSTS__) ? window.__OVNQ_IMAGE_HOSTS__ : [],
  }
}

/** The address to put into an <img> for a remote image. */
export function remoteImageUrl(address: string, route: ImageRoute, env: ImageEnv = pageImageEnv()): string {
  if (!address || address.startsWith('data:')) return address
  if (route === 'steam') return address
  const host = env.hosts[ROUTE_INDEX[route]]
  // Without a known accelerator the address can only be shown as it is.
  if (!host) return address
  const wrapped = `https://${host}/?url=${encodeURIComponent(address)}`
  const u = encodeURIComponent(wrapped)
  if (!env.streamBase) return `/img-stream?u=${u}`
  return env.streamBase + (env.streamBase.includes('?') ? '&' : '?') + 'u=' + u
}
