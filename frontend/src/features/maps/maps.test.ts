import { describe, expect, it } from 'vitest'
import { mapDisplayName } from './maps'

describe('mapDisplayName', () => {
  it.each([
    ['Dark Carnival', 'Dark Carnival'],
    ['Dark Carnival [v2.1]', 'Dark Carnival'],
    ['死亡中心【汉化版】', '死亡中心'],
    ['City 17 [A] [B]', 'City 17 [A]'],
    ['Urban Flight 3: The Bridge', 'Urban Flight'],
    ['Suicide Blitz 2 12：终章', 'Suicide Blitz 2'],
    ['[仅标签]', '[仅标签]'],
    ['  Spaced  ', 'Spaced'],
    ['2: only', '2: only'],
  ])('%s → %s', (name, want) => expect(mapDisplayName(name)).toBe(want))
})
