// The small speed graph of a running download: samples of the downloaded byte count over
// the last minute, the rates between them, and the graph's outline.

export const SPEED_WINDOW_MS = 60_000

export interface SpeedSample {
  /** Milliseconds (any monotonic clock). */
  t: number
  /** Bytes downloaded so far. */
  bytes: number
}

/**
 * The samples after adding one: older samples than the window are dropped, a sample at the
 * same time replaces the last one, and a smaller byte count (the transfer started over)
 * starts the series again.
 */
export function addSample(samples: SpeedSample[], s: SpeedSample, windowMs = SPEED_WINDOW_MS): SpeedSample[] {
  const last = samples[samples.length - 1]
  let out = last && s.bytes < last.bytes ? [] : samples.slice()
  if (out.length > 0 && out[out.length - 1]!.t >= s.t) out.pop()
  out.push(s)
  const from = s.t - windowMs
  const first = out.findIndex((x) => x.t >= from)
  // Keep one sample before the window so the first rate covers its start.
  if (first > 1) out = out.slice(first - 1)
  return out
}

/** Bytes per second between successive samples. */
export function rates(samples: SpeedSample[]): number[] {
  const out: number[] = []
  for (let i = 1; i < samples.length; i++) {
    const a = samples[i - 1]!
    const b = samples[i]!
    const dt = (b.t - a.t) / 1000
    out.push(dt > 0 ? Math.max(0, (b.bytes - a.bytes) / dt) : 0)
  }
  return out
}

/**
 * An SVG path of the rates in a width × height box (0,0 top left), scaled to the highest
 * rate; empty with fewer than two points.
 */
export function sparkPath(values: number[], width: number, height: number): string {
  if (values.length < 2) return ''
  const max = Math.max(...values)
  const step = width / (values.length - 1)
  const y = (v: number) => (max > 0 ? height - (v / max) * height : height)
  return values.map((v, i) => `${i === 0 ? 'M' : 'L'}${(i * step).toFixed(1)},${y(v).toFixed(1)}`).join(' ')
}
