// The pictures and videos of an item as the detail shows them.
import type { WorkshopPreview } from '@/bridge/types/service-records'

export interface Media {
  kind: 'image' | 'video' | 'youtube'
  /** Full picture, video file or the video's page. */
  src: string
  thumb: string
}

/**
 * Pictures (through `image`), then videos: an mp4/webm file plays in place, a YouTube video
 * is a link to its page. The main preview comes first when the list does not hold it.
 */
const web = (u: string) => (/^https?:\/\//i.test(u ?? '') ? u : '')

export function mediaOf(preview: string, previews: readonly WorkshopPreview[] | null, image: (u: string) => string): Media[] {
  const out: Media[] = []
  const seen = new Set<string>()
  const add = (m: Media) => {
    if (!m.src || seen.has(m.src)) return
    seen.add(m.src)
    out.push(m)
  }
  for (const p of previews ?? []) {
    const mp4 = p.movie_mp4 || p.movie_webm
    if (mp4 && /^https?:\/\//i.test(mp4)) add({ kind: 'video', src: mp4, thumb: image(p.thumb || preview) })
    else if (p.youtubevideoid && /^[\w-]{6,20}$/.test(p.youtubevideoid))
      add({ kind: 'youtube', src: `https://www.youtube.com/watch?v=${p.youtubevideoid}`, thumb: image(p.thumb || preview) })
    else {
      const full = web(p.url) || web(p.thumb)
      if (full) add({ kind: 'image', src: image(full), thumb: image(web(p.thumb) || full) })
    }
  }
  const main = preview ? image(preview) : ''
  if (main && !seen.has(main)) out.unshift({ kind: 'image', src: main, thumb: main })
  return out
}
