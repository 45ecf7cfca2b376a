// The map catalogue the shell loads once the interface is usable, shared by the map pages.
/** A map's display name: without a trailing "[…]"/"【…】" part or a trailing "12: …" part. */
export function mapDisplayName(name: string): string {
  let out = name.trim()
  const bracket = out.replace(/\s*[[【][^[【]*$/, '')
  if (bracket.trim() !== '') out = bracket.trim()
  const numbered = out.replace(/\s+\d+\s*[:：].*$/, '')
  if (numbered.trim() !== '') out = numbered.trim()
  return out
}
