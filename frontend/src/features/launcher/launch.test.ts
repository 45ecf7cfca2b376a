import { describe, expect, it } from 'vitest'
import { launchCall } from './launch'

describe('launchCall', () => {
  it.each([
    [{ gamePath: '', anyPath: '', mode: 'steam', args: '' }, { method: 'LaunchGame', args: [] }],
    [{ gamePath: '/g/left4dead2.exe', anyPath: '/x', mode: 'steam', args: '-a' }, { method: 'LaunchGame', args: [] }],
    [{ gamePath: '/g/left4dead2.exe', anyPath: '', mode: 'local', args: '-novid' }, { method: 'LaunchGameLocal', args: ['/g/left4dead2.exe', '-novid'] }],
    [{ gamePath: '', anyPath: '', mode: 'local', args: '-novid' }, { method: 'LaunchGame', args: [] }],
    [{ gamePath: '/g', anyPath: '/opt/tool', mode: 'any', args: '-x' }, { method: 'LaunchGameLocal', args: ['/opt/tool', ''] }],
    [{ gamePath: '/g', anyPath: '', mode: 'any', args: '' }, { method: 'LaunchGame', args: [] }],
  ] as const)('%j', (config, want) => expect(launchCall(config)).toEqual(want))
})
