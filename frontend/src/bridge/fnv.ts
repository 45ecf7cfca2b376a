// Method ids: FNV-1a 32 over the UTF-8 bytes of "main.App." + the method name. The back
// end computes the same hash for every bound method, so a call names its method by id.
const OFFSET_BASIS = 2166136261
const PRIME = 16777619
const encoder = new TextEncoder()

export function fnv1a32(text: string): number {
  let hash = OFFSET_BASIS
  for (const byte of encoder.encode(text)) {
    hash ^= byte
    hash = Math.imul(hash, PRIME) >>> 0
  }
  return hash >>> 0
}

export const METHOD_PREFIX = 'main.App.'

export function methodId(name: string): number {
  return fnv1a32(METHOD_PREFIX + name)
}
