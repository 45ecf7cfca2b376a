// Fake game servers on 127.0.0.1 that answer A2S_INFO and A2S_PLAYER (with a challenge for
// the player list), for browser tests and benchmarks of the local data source.
import dgram from 'node:dgram'

const HEAD = Buffer.from([0xff, 0xff, 0xff, 0xff])
const cstr = (s) => Buffer.concat([Buffer.from(s, 'utf8'), Buffer.from([0])])

function infoAnswer(s) {
  const u8 = (n) => Buffer.from([n & 0xff])
  return Buffer.concat([
    HEAD, Buffer.from('I'), u8(17),
    cstr(s.name), cstr(s.map), cstr('left4dead2'), cstr(s.game_desc ?? 'Left 4 Dead 2'),
    Buffer.from([0x26, 0x02]), // app id 550
    u8(s.players.length), u8(s.max ?? 8), u8(0), Buffer.from('d'), Buffer.from('l'), u8(0), u8(1),
    cstr('2.2.4.2'),
    u8(0x20), cstr(s.keywords ?? 'coop'),
  ])
}

function playersAnswer(s) {
  const parts = [HEAD, Buffer.from('D'), Buffer.from([s.players.length])]
  s.players.forEach((p, i) => {
    const n = Buffer.alloc(8)
    n.writeInt32LE(p.score ?? 0, 0)
    n.writeFloatLE(p.duration ?? 60, 4)
    parts.push(Buffer.from([i]), cstr(p.name), n)
  })
  return Buffer.concat(parts)
}

/**
 * Starts one fake server per profile ({name, map, keywords, max, players: [{name, score,
 * duration}], delayMs}); resolves with [{port, address, profile}] and a close function.
 */
export async function startFakeServers(profiles) {
  const challenge = Buffer.from([0x11, 0x22, 0x33, 0x44])
  const sockets = await Promise.all(
    profiles.map(
      (profile) =>
        new Promise((resolve, reject) => {
          const sock = dgram.createSocket('udp4')
          sock.on('error', reject)
          sock.on('message', (msg, rinfo) => {
            if (msg.length < 5 || msg.readInt32LE(0) !== -1) return
            let answer = null
            if (msg[4] === 0x54) answer = infoAnswer(profile)
            else if (msg[4] === 0x55) {
              const given = msg.subarray(5, 9)
              answer = given.equals(challenge) ? playersAnswer(profile) : Buffer.concat([HEAD, Buffer.from('A'), challenge])
            }
            if (!answer) return
            const send = () => sock.send(answer, rinfo.port, rinfo.address)
            if (profile.delayMs) setTimeout(send, profile.delayMs)
            else send()
          })
          sock.bind(0, '127.0.0.1', () => resolve({ sock, profile }))
        }),
    ),
  )
  return {
    servers: sockets.map(({ sock, profile }) => ({ port: sock.address().port, address: `127.0.0.1:${sock.address().port}`, profile })),
    close: () => Promise.all(sockets.map(({ sock }) => new Promise((r) => sock.close(r)))),
  }
}
